// The debtor file's procedure steps, its lawyer assignments and the steps
// each lawyer carries out.
#include "casework/U_Debiteur.h"

#include "casework/ProcedureStore.h"
#include "casework/U_Client_Documents.h"
#include "casework/U_Cree_Avocat_Debiteur.h"
#include "core/U_Data1.h"
#include "widgets/Messages.h"
#include "widgets/ModalRunner.h"

using namespace Qt::StringLiterals;
using tulm::db::Dataset;
using tulm::widgets::Messages;
using tulm::widgets::ModalRunner;
using Genre = TF_Cree_Procedure_Debiteur::Genre;

namespace {

// A debtor row counts only once it has a Num_Debiteur. A new row whose number is still null is
// refused, so no step or assignment is started for it.
bool debiteurCourant()
{
    const Dataset& d = Data1->Debiteur;
    return d.isActive() && !d.isEmpty() && !d.value(u"Num_Debiteur"_s).isNull();
}

// A row with a pending insert or edit does not count as current, so the commands that test this
// return without touching it.
bool ligneCourante(const Dataset& ds)
{
    return ds.isActive() && !ds.isEmpty() && !ds.isEditing();
}

} // namespace

// Expects the dataset already in insert or edit state, which creerEtape or modifierEtape sets just
// before the call. The entry then ends in a post or a cancel, and an exception is passed on after
// the cleanup.
void TF_Debiteur::saisirEtape(Dataset& etape, Genre genre)
{
    // A dialog that fails leaves no step half made behind it.
    try {
        TF_Cree_Procedure_Debiteur dialogue(this, etape, genre);
        // An accepted dialog is still treated as cancelled when Procedure1 is blank: three spaces
        // trim to an empty text, so nothing is posted.
        if (ModalRunner::run(dialogue) != QDialog::Accepted
            || etape.value(u"Procedure1"_s).toString().trimmed().isEmpty()) {
            etape.cancel();
            return;
        }
        // Written with the debtor's stamps, or not at all.
        etape.post();
    } catch (...) {
        // The failure may come when no edit is pending any more, so the state is tested before
        // cancelling.
        if (etape.isEditing())
            etape.cancel();
        throw;
    }
}

// Refuses to start while another edit is pending on the same dataset, since append() would
// otherwise meet a half-entered row.
void TF_Debiteur::creerEtape(Dataset& etape, Genre genre)
{
    if (!etape.isActive() || etape.isEditing() || !debiteurCourant())
        return;
    // A lawyer's step belongs to the current assignment: none, no step.
    if (genre == Genre::Avocat && !ligneCourante(Data1->Debiteur_Avocat))
        return;
    etape.append();
    saisirEtape(etape, genre);
}

void TF_Debiteur::modifierEtape(Dataset& etape, Genre genre)
{
    if (!ligneCourante(etape))
        return;
    etape.edit();
    saisirEtape(etape, genre);
}

void TF_Debiteur::supprimerEtape(Dataset& etape)
{
    if (!ligneCourante(etape))
        return;
    // Asked only after the row test, so the user never confirms a deletion that has no row to act
    // on.
    if (!Messages::confirmDeletion(true))
        return;
    etape.remove();
}

void TF_Debiteur::Debiteur_Procedure_amiable_CreeClick()
{
    creerEtape(Data1->Debiteur_P_amiable, Genre::Amiable);
}

void TF_Debiteur::Debiteur_Procedure_amiable_ModifierClick()
{
    modifierEtape(Data1->Debiteur_P_amiable, Genre::Amiable);
}

void TF_Debiteur::Debiteur_Procedure_amiable_SupprimerClick()
{
    supprimerEtape(Data1->Debiteur_P_amiable);
}

void TF_Debiteur::Debiteur_Procedure_judiciaires_CreeClick()
{
    creerEtape(Data1->Debiteur_P_judiciaires, Genre::Judiciaire);
}

void TF_Debiteur::Debiteur_Procedure_judiciaires_ModifierClick()
{
    modifierEtape(Data1->Debiteur_P_judiciaires, Genre::Judiciaire);
}

void TF_Debiteur::Debiteur_Procedure_judiciaires_SupprimerClick()
{
    supprimerEtape(Data1->Debiteur_P_judiciaires);
}

void TF_Debiteur::Debiteur_Avocat_judicaires_CreeClick()
{
    creerEtape(Data1->Debiteur_Avocat_judicaires, Genre::Avocat);
}

void TF_Debiteur::Debiteur_Avocat_judicaires_ModifierClick()
{
    modifierEtape(Data1->Debiteur_Avocat_judicaires, Genre::Avocat);
}

void TF_Debiteur::Debiteur_Avocat_judicaires_SupprimerClick()
{
    // Paid or not, the step goes as any other.
    supprimerEtape(Data1->Debiteur_Avocat_judicaires);
}

// --- documents of the steps ------------------------------------------------------------------------

void TF_Debiteur::documentsEtape(const Dataset& etape, const QStringList& niveaux)
{
    // An empty folder path means there is no debtor folder to open, and appending the levels to it
    // would give a path outside any debtor.
    const QStringList dossier = dossierDebiteur();
    if (dossier.isEmpty() || !ligneCourante(etape))
        return;
    tulm::casework::afficherDocuments(this, dossier + niveaux);
}

void TF_Debiteur::Debiteur_Procedure_amiable_DocumentsClick()
{
    const Dataset& e = Data1->Debiteur_P_amiable;
    // This list is built before documentsEtape tests the row, so Num is read only if a row exists.
    // The empty text used otherwise goes no further, because documentsEtape returns on a closed or
    // empty dataset.
    documentsEtape(e, {u"Procedure_amiable"_s, e.isActive() && !e.isEmpty() ? e.value(u"Num"_s).toString() : QString()});
}

void TF_Debiteur::Debiteur_Procedure_judiciaires_DocumentsClick()
{
    const Dataset& e = Data1->Debiteur_P_judiciaires;
    documentsEtape(e,
                   {u"Procedure_judiciaires"_s, e.isActive() && !e.isEmpty() ? e.value(u"Num"_s).toString() : QString()});
}

void TF_Debiteur::Debiteur_Avocat_judicaires_DocumentsClick()
{
    const Dataset& e = Data1->Debiteur_Avocat_judicaires;
    // Tested here as well because the arguments below read two fields before documentsEtape can
    // run its own test. With Num 2 and Num_judiciaires 5, the levels added to the debtor's folder
    // are Avocat, 2, 5.
    if (!ligneCourante(e))
        return;
    documentsEtape(e, {u"Avocat"_s, e.value(u"Num"_s).toString(), e.value(u"Num_judiciaires"_s).toString()});
}

// --- lawyer assignments -----------------------------------------------------------------------------

void TF_Debiteur::saisirAffectation(bool nouvelle)
{
    // Two datasets share the work: liste supplies the current row and is refreshed at the end,
    // while the entry itself is made in a, which is open only for the length of this call.
    Dataset& liste = Data1->Debiteur_Avocat;
    Dataset& a = Data1->Debiteur_Avocat1;
    if (!liste.isActive() || !debiteurCourant() || (!nouvelle && !ligneCourante(liste)))
        return;
    // Stays null unless a post succeeds, which is how the end of the method tells a saved
    // assignment from a cancelled one.
    QVariant num;
    try {
        a.open();
        if (nouvelle) {
            a.append();
        } else if (a.isEmpty()) {
            // The list may show a row that this dataset does not return; there is then nothing to
            // edit, and it is closed again.
            a.close();
            return;
        } else {
            a.edit();
        }
        TF_Cree_Avocat_Debiteur dialogue(this, a);
        // An assignment without a lawyer is dropped even if the dialog was accepted.
        if (ModalRunner::run(dialogue) != QDialog::Accepted || a.value(u"Num_Avocat"_s).isNull()) {
            a.cancel();
        } else {
            a.post();
            // Read before the close below, while the posted row is still at hand.
            num = a.value(u"Num"_s);
        }
    } catch (...) {
        if (a.isEditing())
            a.cancel();
        a.close();
        throw;
    }
    a.close();
    if (num.isNull())
        return;
    // The grid shows the lawyer's name, and the assignment is the current one.
    liste.refresh();
    liste.locate(u"Num"_s, num);
}

void TF_Debiteur::Debiteur_Avocat_CreeClick()
{
    saisirAffectation(true);
}

void TF_Debiteur::Debiteur_Avocat_ModifierClick()
{
    saisirAffectation(false);
}

void TF_Debiteur::Debiteur_Avocat_SupprimerClick()
{
    Dataset& liste = Data1->Debiteur_Avocat;
    Dataset& a = Data1->Debiteur_Avocat1;
    // Stops when the assignment is itself being edited, as well as when there is none.
    if (!ligneCourante(liste))
        return;
    if (!Messages::confirmDeletion(true))
        return;
    // The assignment goes with its steps: a later assignment takes the same
    // number and would otherwise inherit them.
    try {
        a.open();
        if (!a.isEmpty()) {
            // Both deletions share one transaction, and the commit is reached only if neither
            // throws, so an assignment is not left stripped of its steps.
            tulm::db::Transaction tr(Data1->C1);
            // The steps go first because their keys are read from the assignment's row, which
            // remove() then takes away.
            tulm::casework::ProcedureStore::supprimerEtapesAffectation(
                Data1->C1, a.value(u"Num_Client"_s), a.value(u"Num_Debiteur"_s), a.value(u"Num"_s));
            a.remove();
            tr.commit();
        }
    } catch (...) {
        a.close();
        // Refreshed after a failure too, so that the grid shows what the database holds before the
        // error is passed on.
        liste.refresh();
        throw;
    }
    a.close();
    liste.refresh();
}
