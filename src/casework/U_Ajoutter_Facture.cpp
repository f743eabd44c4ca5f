/*
 * Builds the invoice dialog over a dataset row and keeps its computed amounts in step with the
 * typed ones. The bound editors write into the row; calculer() then reads the row, not the
 * editors, and puts the four results back into it. The result boxes are bound to no field, so
 * afficherCalcul() fills them. Nothing is computed unless the row is being edited.
 */
#include "casework/U_Ajoutter_Facture.h"

#include "casework/Calculs.h"
#include "db/Dataset.h"
#include "widgets/FieldEditors.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>

using namespace Qt::StringLiterals;
using tulm::db::Dataset;
using tulm::db::Money;

TF_Ajoutter_Facture* F_Ajoutter_Facture = nullptr;

// The chosen text itself is handed to factureClient(), so the spelling of an entry matters; the
// first one is the shared constant ModeTimbre rather than a literal.
const QStringList TF_Ajoutter_Facture::ModesReglement{
    tulm::casework::ModeTimbre, u"Versement CCP"_s, u"Virement BANQUE"_s, u"Cheque"_s,
    u"CATRE CIB"_s,             u"AVOIR"_s,         u"A TERME"_s};

namespace {

// The cast is unchecked: it relies on Type::Date giving a DateEdit.
tulm::widgets::DateEdit* editeurDate()
{
    return static_cast<tulm::widgets::DateEdit*>(tulm::widgets::createTypedEditor(tulm::db::Type::Date, 0));
}

// A null or invalid field counts as zero, so a row with an empty Remise is still computed.
Money montant(const Dataset& d, const QString& champ)
{
    const QVariant v = d.value(champ);
    return v.isValid() && !v.isNull() ? v.value<Money>() : Money();
}

} // namespace

TF_Ajoutter_Facture::TF_Ajoutter_Facture(QWidget* owner, Dataset& facture)
    : DialogueSaisie(owner, u"F_Ajoutter_Facture"_s, u"F_Ajoutter_Facture"_s), m_facture(facture)
{
    Num_Facture = new QLineEdit;
    ajouter(u"Num_Facture"_s, Num_Facture, u"Num_Facture"_s, u"Num_Facture"_s);
    Montant_Creance = ajouterMontant(u"Montant_Creance"_s, u"Montant_Creance"_s, u"Montant_Creance"_s);
    Taux_HONORAIRES = ajouterMontant(u"Taux_HONORAIRES"_s, u"Taux_HONORAIRES"_s, u"Taux_HONORAIRES"_s);
    // Computed: shown by the dialog itself, not typed.
    HONORAIRES_HT = ajouterMontant(u"HONORAIRES_HT"_s, u"HONORAIRES_HT"_s);
    Frais_Special = ajouterMontant(u"Frais_Special"_s, u"Frais_Special"_s, u"Frais_Special"_s);
    Libille_Special = new QPlainTextEdit;
    ajouter(u"Libille_Special"_s, Libille_Special, u"Libille_Special"_s, u"Libille_Special"_s);
    Remise = ajouterMontant(u"Remise"_s, u"Remise"_s, u"Remise"_s);
    HONORAIRES_Taxe_Tva = ajouterMontant(u"HONORAIRES_Taxe_Tva"_s, u"HONORAIRES_Taxe_Tva"_s, u"HONORAIRES_Taxe_Tva"_s);
    HONORAIRES_TVA = ajouterMontant(u"HONORAIRES_TVA"_s, u"HONORAIRES_TVA"_s);
    Timbre = ajouterMontant(u"Timbre"_s, u"Timbre"_s);
    HONORAIRES_TTC = ajouterMontant(u"HONORAIRES_TTC"_s, u"HONORAIRES_TTC"_s);
    Mode_reglement = new QComboBox;
    Mode_reglement->addItems(ModesReglement);
    ajouter(u"Mode_reglement"_s, Mode_reglement, u"Mode_reglement"_s, u"Mode_reglement"_s);
    Date_Facture = editeurDate();
    ajouter(u"Date_Facture"_s, Date_Facture, u"Date_Facture"_s, u"Date_Facture"_s);
    Date_Rappel = editeurDate();
    ajouter(u"Date_Rappel"_s, Date_Rappel, u"Date_Rappel"_s, u"Date_Rappel"_s);
    Observation = new QPlainTextEdit;
    ajouter(u"Observation"_s, Observation, u"Observation"_s, u"Observation"_s);
    // Shown only. The binder makes a box read-only or not by its field, so
    // these are disabled instead.
    for (QLineEdit* e : {Num_Facture, Taux_HONORAIRES, HONORAIRES_HT, HONORAIRES_Taxe_Tva, HONORAIRES_TVA, Timbre,
                         HONORAIRES_TTC})
        e->setEnabled(false);
    lier(facture);
    // Opening shows the amounts stored in the row; they are computed again only when an input
    // changes.
    afficherCalcul();
    // After the binder's own handlers: the row already holds what was typed.
    for (QLineEdit* e : {Montant_Creance, Frais_Special, Remise})
        connect(e, &QLineEdit::textEdited, this, [this] { calculer(); });
    // Unlike textEdited, this signal also fires when the program changes the list, so it is
    // connected after lier(), whose first loading must not start a computation.
    connect(Mode_reglement, &QComboBox::currentTextChanged, this, [this] { calculer(); });
}

void TF_Ajoutter_Facture::calculer()
{
    Dataset& f = m_facture;
    // A row that is only being shown keeps its stored amounts.
    if (!f.isEditing())
        return;
    const tulm::casework::FactureClient c = tulm::casework::factureClient(
        montant(f, u"Montant_Creance"_s), montant(f, u"Taux_HONORAIRES"_s), montant(f, u"Frais_Special"_s),
        montant(f, u"Remise"_s), montant(f, u"HONORAIRES_Taxe_Tva"_s), f.value(u"Mode_reglement"_s).toString());
    {
        // Written quietly: the editors would otherwise be shown again while
        // the user is typing in one of them.
        const QSignalBlocker calme(&f);
        f[u"HONORAIRES_HT"_s] = c.HONORAIRES_HT;
        f[u"HONORAIRES_TVA"_s] = c.HONORAIRES_TVA;
        f[u"Timbre"_s] = c.Timbre;
        f[u"HONORAIRES_TTC"_s] = c.HONORAIRES_TTC;
    }
    // The row's signals were blocked during the writing, so the four boxes have to be refreshed by
    // hand.
    afficherCalcul();
}

void TF_Ajoutter_Facture::afficherCalcul()
{
    // An inactive dataset or a null field leaves the box empty instead of showing a zero.
    const auto afficher = [this](QLineEdit* e, const QString& champ) {
        const QVariant v = m_facture.isActive() ? m_facture.value(champ) : QVariant();
        e->setText(v.isValid() && !v.isNull() ? v.value<Money>().toString() : QString());
    };
    afficher(HONORAIRES_HT, u"HONORAIRES_HT"_s);
    afficher(HONORAIRES_TVA, u"HONORAIRES_TVA"_s);
    afficher(Timbre, u"Timbre"_s);
    afficher(HONORAIRES_TTC, u"HONORAIRES_TTC"_s);
}
