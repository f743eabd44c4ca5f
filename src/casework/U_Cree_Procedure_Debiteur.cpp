/*
 * Edits one step of a debtor's file, for the three kinds in Genre. The constructor builds the
 * editors, fills the procedure list from the catalogue, binds the row and shows the fee of the
 * bound procedure. After that a pick by the user runs procedureChoisie(), which for a lawyer's
 * step copies the fee into the row. The catalogue stays in m_catalogue, so a fee is looked up by
 * name without another read.
 */
#include "casework/U_Cree_Procedure_Debiteur.h"

#include "core/U_Data1.h"
#include "widgets/FieldBinder.h"
#include "widgets/FieldEditors.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShowEvent>

using namespace Qt::StringLiterals;
using tulm::db::Dataset;
using tulm::db::Money;

TF_Cree_Procedure_Debiteur* F_Cree_Procedure_Debiteur = nullptr;

namespace {

tulm::widgets::DateEdit* editeurDate()
{
    return static_cast<tulm::widgets::DateEdit*>(tulm::widgets::createTypedEditor(tulm::db::Type::Date, 0));
}

} // namespace

TF_Cree_Procedure_Debiteur::TF_Cree_Procedure_Debiteur(QWidget* owner, Dataset& etape, Genre genre)
    : DialogueSaisie(owner, u"F_Cree_Procedure_Debiteur"_s, u"F_Cree_Procedure_Debiteur"_s),
      m_etape(etape),
      m_genre(genre)
{
    Procedure = new QComboBox;
    ajouter(u"Procedure"_s, Procedure, u"Procedure"_s, u"Procedure1"_s);
    Date_Creation = editeurDate();
    ajouter(u"Date_Creation"_s, Date_Creation, u"Date_Creation"_s, u"Date_Creation"_s);
    Date_Rappel = editeurDate();
    ajouter(u"Date_Rappel"_s, Date_Rappel, u"Date_Rappel"_s, u"Date_Rappel"_s);
    Observation = new QPlainTextEdit;
    ajouter(u"Observation"_s, Observation, u"Observation"_s, u"Observation"_s);
    Etat = new QComboBox;
    Etat->addItems(TData1::Etat_Procedure);
    ajouter(u"Etat"_s, Etat, u"Etat"_s, u"Etat"_s);
    Montant_P = boiteMontant(u"Montant_P"_s);
    Montant_P->setReadOnly(true);
    Montant_P->setFocusPolicy(Qt::NoFocus);
    ajouter(u"Montant P "_s, Montant_P, u"Montant_P"_s);
    // Only a lawyer's step names a field for this box; the other kinds pass an empty name and have
    // the row hidden below.
    Montant = ajouterMontant(u"Montant"_s, u"Montant"_s, genre == Genre::Avocat ? u"Montant"_s : QString());
    montrerLigne(Montant_P, genre == Genre::Avocat);
    montrerLigne(Montant, genre == Genre::Avocat);

    // The order matters: the list must hold the step's name before lier() shows it, and the fee is
    // looked up from the name the binding has put in the combo.
    chargerCatalogue();
    lier(etape);
    afficherMontantCatalogue();
    // Only a pick by the user brings the catalogue fee: binding the step
    // (a "Modifier") leaves its amount as it was agreed.
    connect(Procedure, &QComboBox::activated, this, [this] { procedureChoisie(); });
}

void TF_Cree_Procedure_Debiteur::chargerCatalogue()
{
    // False for amicable steps; judicial and lawyer's steps both pass true and so share one
    // catalogue.
    m_catalogue = tulm::casework::ProcedureStore::catalogue(Data1->C1, m_genre != Genre::Amiable);
    for (const auto& e : std::as_const(m_catalogue))
        Procedure->addItem(e.nom);
    // A step keeps its own copy of the name: one the catalogue has since
    // renamed or dropped is still shown.
    const QString actuel = m_etape.value(u"Procedure1"_s).toString();
    if (!actuel.isEmpty() && Procedure->findText(actuel) < 0)
        Procedure->addItem(actuel);
    // Adding to an empty combo selects its first entry. That is undone here, or a new step would
    // seem to have a procedure nobody chose.
    Procedure->setCurrentIndex(-1);
}

void TF_Cree_Procedure_Debiteur::showEvent(QShowEvent* event)
{
    DialogueSaisie::showEvent(event);
    if (!event->spontaneous())
        afficherMontantCatalogue();
}

void TF_Cree_Procedure_Debiteur::afficherMontantCatalogue()
{
    const QString nom = Procedure->currentText();
    // Cleared first, so that a name outside the catalogue, or an entry without an amount, shows no
    // fee.
    Montant_P->clear();
    for (const auto& e : std::as_const(m_catalogue)) {
        if (e.nom == nom) {
            if (e.montant)
                Montant_P->setText(e.montant->toString());
            return;
        }
    }
}

void TF_Cree_Procedure_Debiteur::procedureChoisie()
{
    afficherMontantCatalogue();
    if (m_genre != Genre::Avocat)
        return;
    // Reads back the text set just above. Without a fee the row's amount becomes null, replacing
    // the one of the previous pick.
    const std::optional<Money> fee = Money::parse(Montant_P->text());
    if (!m_etape.isEditing())
        m_etape.edit();
    m_etape[u"Montant"_s] = fee ? QVariant::fromValue(*fee) : QVariant();
    // The amount was written to the dataset, not typed, so the editors are told to show it.
    binder()->refresh();
}
