// The debtor file's fees: filing costs, fees by scale or special rate, the
// total claim and the settlement of the filing costs.
#include "casework/U_Debiteur.h"

#include "casework/Calculs.h"
#include "casework/DebiteurStore.h"
#include "casework/FormesCommunes.h"
#include "casework/U_Creances_Total.h"
#include "casework/U_ajoutter_Frais_Depot_Dossier.h"
#include "casework/U_ajoutter_HONORAIRES.h"
#include "casework/U_ajoutter_HONORAIRES_Speciale.h"
#include "core/U_Data1.h"
#include "widgets/Application.h"
#include "widgets/Messages.h"
#include "widgets/ModalRunner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;
using tulm::casework::RegleDebiteur;
using tulm::db::Dataset;
using tulm::db::Money;
using tulm::widgets::ModalRunner;

namespace {

// Reads an amount column for the fee computations. A column never filled counts as zero, so a
// debtor with a claim of 1000 and no fees yet gives 1000 and 0, not a missing value.
Money montant(const Dataset& d, const QString& field)
{
    const QVariant v = d.value(field);
    return v.isValid() && !v.isNull() ? v.value<Money>() : Money();
}

} // namespace

void TF_Debiteur::construireFrais()
{
    using tulm::casework::etiquette;

    auto* page = addTab(u"Frais Et Honoraires"_s);
    auto* boutons = new QWidget;
    auto* boutonsLayout = new QHBoxLayout(boutons);
    boutonsLayout->setContentsMargins(0, 0, 0, 0);
    // Each button pairs its action with the RegleDebiteur member that governs it; a new fee
    // command needs both.
    boutonsLayout->addWidget(boutonSelonRegle(u"Debiteur_Frais_Depot_Dossier"_s, u"Frais Depot Dossier"_s,
                                              &TF_Debiteur::Debiteur_Frais_Depot_DossierClick,
                                              &RegleDebiteur::fraisDepotDossier));
    boutonsLayout->addWidget(boutonSelonRegle(u"Debiteur_HONORAIRES"_s, u"HONORAIRES"_s,
                                              &TF_Debiteur::Debiteur_HONORAIRESClick, &RegleDebiteur::honoraires));
    boutonsLayout->addWidget(boutonSelonRegle(u"Debiteur_HONORAIRES_Speciale"_s, u"HONORAIRES_Speciale"_s,
                                              &TF_Debiteur::Debiteur_HONORAIRES_SpecialeClick,
                                              &RegleDebiteur::honorairesSpeciale));
    boutonsLayout->addStretch(1);
    page->widget(boutons);

    auto* frais = page->group(u" Frais Depot Dossier "_s);
    // The filing cost columns are shown as labels, not as fields: they change through the fee
    // dialog and its computation. Each label is named after its column with "L_" in front, so
    // Frais_Depot_Dossier_HT gives L_Frais_Depot_Dossier_HT.
    for (const QString& champ : {u"Frais_Depot_Dossier_HT"_s, u"Frais_Depot_Dossier_Taxe_Tva"_s,
                                 u"Frais_Depot_Dossier_TVA"_s, u"Frais_Depot_Dossier_TTC"_s})
        frais->widget(champ, etiquette(u"L_"_s + champ, champ));
    auto* honoraires = page->group(u" HONORAIRES "_s);
    for (const QString& champ : {u"Montant_Creance"_s, u"Taux_HONORAIRES"_s, u"HONORAIRES_HT"_s,
                                 u"HONORAIRES_Taxe_Tva"_s, u"HONORAIRES_TVA"_s, u"HONORAIRES_TTC"_s})
        honoraires->widget(champ, etiquette(u"L_"_s + champ, champ));

    auto* reglement = page->group(QString());
    tulm::casework::boite(reglement, u"Groupe_Reglement_Frais"_s);
    auto* mode = new QComboBox;
    mode->setObjectName(u"Mode_reglement_Frais"_s);
    // The widget's name differs from its column, so the dataField property carries the column
    // name. Regler1 below, on column Regler, needs it for the same reason.
    mode->setProperty("dataField", u"Mode_reglement"_s);
    mode->addItems(TData1::mode_reglement);
    reglement->widget(u"Mode_reglement"_s, mode);
    reglement->field(u"OBS_Fras_Dossier"_s, u"Observation"_s);
    Regler1 = new QCheckBox(u"   Regler"_s);
    Regler1->setObjectName(u"Regler1"_s);
    Regler1->setProperty("dataField", u"Regler"_s);
    reglement->widget(Regler1);
    // The clicked signal comes from the user's action and not from setChecked, so showing another
    // debtor's value in the box does not post anything.
    connect(Regler1, &QCheckBox::clicked, this, [this] { tulm::widgets::runGuarded([this] { Regler1Click(); }); });
}

// --- fees and total claim ------------------------------------------------------------------------

namespace {

// The debt, penalty and total claim of the debtor being edited, from the
// parts it counts.
void stockerCreance(Dataset& d, Money penalite, const tulm::casework::PartsComptees& parts)
{
    // The amounts are read from the record as it stands now, so new fees must be stored in it
    // before this call. The dataset must already be in edit, since three columns are written here
    // and the caller does the post.
    const auto total = tulm::casework::creancesTotal(montant(d, u"Montant_Creance"_s), montant(d, u"HONORAIRES_TTC"_s),
                                                     montant(d, u"Frais_Depot_Dossier_TTC"_s), penalite, parts);
    d[u"Dette"_s] = total.Dette;
    d[u"Penalite"_s] = total.Penalite;
    d[u"Creances_Total"_s] = total.Creances_Total;
}

// Runs a fee dialog over the debtor put in edit; on OK `calcul` sets the
// computed columns and the claim is recomputed, all in one post.
template <typename Dialogue>
void commandeFrais(QWidget* owner, const std::function<void(Dataset&)>& calcul)
{
    // The three fee commands go through here and differ by their dialog type and by `calcul`. The
    // debtor is put in edit before the dialog is built, so the values accepted there are already
    // in the record when `calcul` reads them.
    Dataset& d = Data1->Debiteur;
    if (!d.isActive() || d.isEmpty())
        return;
    if (!d.isEditing())
        d.edit();
    // Cancelled or failed, the dialog leaves the debtor as it was.
    try {
        Dialogue dialogue(owner);
        if (ModalRunner::run(dialogue) != QDialog::Accepted) {
            d.cancel();
            return;
        }
    } catch (...) {
        d.cancel();
        throw;
    }
    // This must come before stockerCreance, which reads HONORAIRES_TTC and Frais_Depot_Dossier_TTC
    // back from the record. In the other order the total claim would be built on the fees from
    // before the dialog.
    calcul(d);
    tulm::casework::PartsComptees parts;
    // The parts counted are the ticks last stored by Debiteur_Creances_TotalClick, so a fee change
    // keeps the user's choice. A tick never stored reads as false and leaves its part uncounted.
    parts.C_Montant_Creance = d.value(u"C_Montant_Creance"_s).toBool();
    parts.C_HONORAIRES_TTC = d.value(u"C_HONORAIRES_TTC"_s).toBool();
    parts.C_Frais_Depot_Dossier_TTC = d.value(u"C_Frais_Depot_Dossier_TTC"_s).toBool();
    parts.C_Penalite = d.value(u"C_Penalite"_s).toBool();
    stockerCreance(d, montant(d, u"Penalite"_s), parts);
    d.post();
}

// Shared by the bracket and the special rate commands. HONORAIRES_Taxe_Tva is not written here: it
// is an input of both computations and stays as the record holds it.
void stockerHonoraires(Dataset& d, const tulm::casework::Honoraires& h)
{
    d[u"Montant_Creance"_s] = h.Montant_Creance;
    d[u"Taux_HONORAIRES"_s] = h.Taux_HONORAIRES;
    d[u"HONORAIRES_HT"_s] = h.HONORAIRES_HT;
    d[u"HONORAIRES_TVA"_s] = h.HONORAIRES_TVA;
    d[u"HONORAIRES_TTC"_s] = h.HONORAIRES_TTC;
}

} // namespace

void TF_Debiteur::Debiteur_Frais_Depot_DossierClick()
{
    // Only the net amount and the tax rate are taken from the record; the tax and the total are
    // derived from them. The rate is written back from the result, so the record holds the rate
    // the computation returned.
    commandeFrais<TF_ajoutter_Frais_Depot_Dossier>(this, [](Dataset& d) {
        const auto f = tulm::casework::fraisDepotDossier(montant(d, u"Frais_Depot_Dossier_HT"_s),
                                                         montant(d, u"Frais_Depot_Dossier_Taxe_Tva"_s));
        d[u"Frais_Depot_Dossier_Taxe_Tva"_s] = f.Frais_Depot_Dossier_Taxe_Tva;
        d[u"Frais_Depot_Dossier_TVA"_s] = f.Frais_Depot_Dossier_TVA;
        d[u"Frais_Depot_Dossier_TTC"_s] = f.Frais_Depot_Dossier_TTC;
    });
}

void TF_Debiteur::Debiteur_HONORAIRESClick()
{
    // Without any bracket every claim would come out at 0 %: the office
    // fills the brackets in first.
    if (Data1->Debiteur.isActive() && !Data1->Debiteur.isEmpty()
        && tulm::casework::DebiteurStore::tranchesHonoraires(Data1->C1).isEmpty()) {
        // Said before the dialog opens, so the user does not fill it in for nothing. Without a
        // current debtor this test is passed over and commandeFrais returns by itself.
        tulm::widgets::Messages::warning(u"Aucune tranche d'honoraires n'est définie : les honoraires ne peuvent pas être "
                          "calculés. Remplissez d'abord les tranches dans « Taux_Taxe »."_s);
        return;
    }
    commandeFrais<TF_ajoutter_HONORAIRES>(this, [](Dataset& d) {
        // The brackets are read again after OK rather than kept from the first test, so the
        // computation uses them as they are at that moment.
        const auto tranches = tulm::casework::DebiteurStore::tranchesHonoraires(Data1->C1);
        // The rate is not asked here: it comes from the claim and the brackets, and
        // stockerHonoraires then writes it in Taux_HONORAIRES over the former one.
        stockerHonoraires(d, tulm::casework::honorairesTranche(montant(d, u"Montant_Creance"_s), tranches,
                                                               montant(d, u"HONORAIRES_Taxe_Tva"_s)));
    });
}

void TF_Debiteur::Debiteur_HONORAIRES_SpecialeClick()
{
    // Unlike the bracket command, this one takes Taux_HONORAIRES from the record as an input, so
    // it needs no bracket and makes no test for them.
    commandeFrais<TF_ajoutter_HONORAIRES_Speciale>(this, [](Dataset& d) {
        stockerHonoraires(d, tulm::casework::honoraires(montant(d, u"Montant_Creance"_s),
                                                        montant(d, u"Taux_HONORAIRES"_s),
                                                        montant(d, u"HONORAIRES_Taxe_Tva"_s)));
    });
}

// Works the other way round from commandeFrais: the dialog receives copies of the amounts and
// ticks, and the debtor goes into edit only after OK. A refused dialog therefore has nothing to
// cancel.
void TF_Debiteur::Debiteur_Creances_TotalClick()
{
    Dataset& d = Data1->Debiteur;
    if (!d.isActive() || d.isEmpty())
        return;
    TF_Creances_Total dialogue(this);
    dialogue.setMontants(montant(d, u"Montant_Creance"_s), montant(d, u"HONORAIRES_TTC"_s),
                         montant(d, u"Frais_Depot_Dossier_TTC"_s));
    dialogue.setPenalite(montant(d, u"Penalite"_s));
    dialogue.setCoches(d.value(u"C_Montant_Creance"_s).toBool(), d.value(u"C_HONORAIRES_TTC"_s).toBool(),
                       d.value(u"C_Frais_Depot_Dossier_TTC"_s).toBool(), d.value(u"C_Penalite"_s).toBool());
    if (ModalRunner::run(dialogue) != QDialog::Accepted)
        return;
    tulm::casework::PartsComptees parts;
    // The ticks are numbered 1 to 4 in the order of the setCoches arguments above: claim, fees,
    // filing costs, penalty. Both places must change together, or a tick would count the wrong
    // part.
    parts.C_Montant_Creance = dialogue.coche(1);
    parts.C_HONORAIRES_TTC = dialogue.coche(2);
    parts.C_Frais_Depot_Dossier_TTC = dialogue.coche(3);
    parts.C_Penalite = dialogue.coche(4);
    // An unticked penalty counts as 0 whatever the box holds.
    const Money penalite = parts.C_Penalite ? dialogue.penalite().value_or(Money()) : Money();
    if (!d.isEditing())
        d.edit();
    try {
        // With 500 in the penalty box but its tick off, `penalite` arrives here as 0. With the
        // tick on and no value in the box, it is 0 as well.
        stockerCreance(d, penalite, parts);
        // The ticks are stored in the same post as the total they produced. The next fee command
        // reads them to recompute the claim, and this dialog opens with them again.
        d[u"C_Montant_Creance"_s] = parts.C_Montant_Creance;
        d[u"C_HONORAIRES_TTC"_s] = parts.C_HONORAIRES_TTC;
        d[u"C_Frais_Depot_Dossier_TTC"_s] = parts.C_Frais_Depot_Dossier_TTC;
        d[u"C_Penalite"_s] = parts.C_Penalite;
        d.post();
    } catch (...) {
        // The dialog never leaves the debtor in edit.
        d.cancel();
        throw;
    }
}

void TF_Debiteur::Regler1Click()
{
    // The box has already changed when this runs, so its state is the new value to store. It is
    // posted at once, without waiting for the form's own validation.
    Dataset& d = Data1->Debiteur;
    if (!d.isActive() || d.isEmpty())
        return;
    if (!d.isEditing())
        d.edit();
    d[u"Regler"_s] = Regler1->isChecked();
    // Written on an untick too: the column names the user who last changed the settlement, not
    // only the one who settled.
    d[u"utilisateur_Regler"_s] = Data1->currentUser();
    d.post();
}
