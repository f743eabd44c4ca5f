#pragma once

#include "widgets/DialogueSaisie.h"
#include "widgets/SingleInstance.h"

class QComboBox;
namespace tulm::widgets {
class DateEdit;
}
class QLineEdit;
class QPlainTextEdit;

class TF_Ajoutter_Facture;
// The open dialog, nullptr when none is.
extern TF_Ajoutter_Facture* F_Ajoutter_Facture;

// A client invoice of the current debtor, bound to the invoice row the
// caller appended or put in edit. Each change of the amount, the special
// costs, the discount or the payment mode computes the fee, the VAT, the
// stamp duty and the total again (casework::factureClient) into the row.
class TF_Ajoutter_Facture : public tulm::widgets::DialogueSaisie {
    Q_OBJECT
public:
    TF_Ajoutter_Facture(QWidget* owner, tulm::db::Dataset& facture);

    // The payment modes the dialog offers.
    static const QStringList ModesReglement;

    QLineEdit* Num_Facture;
    QLineEdit* Montant_Creance;
    QLineEdit* Taux_HONORAIRES;
    QLineEdit* HONORAIRES_HT;
    QLineEdit* Frais_Special;
    QPlainTextEdit* Libille_Special;
    QLineEdit* Remise;
    QLineEdit* HONORAIRES_Taxe_Tva;
    QLineEdit* HONORAIRES_TVA;
    QLineEdit* Timbre;
    QLineEdit* HONORAIRES_TTC;
    QComboBox* Mode_reglement;
    tulm::widgets::DateEdit* Date_Facture;
    tulm::widgets::DateEdit* Date_Rappel;
    QPlainTextEdit* Observation;

    // Montant_CreancePropertiesChange: the invoice computed again.
    void calculer();

private:
    void afficherCalcul();

    tulm::db::Dataset& m_facture;
    tulm::widgets::SingleInstance<TF_Ajoutter_Facture> m_instance{this, F_Ajoutter_Facture};
};
