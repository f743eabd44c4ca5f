#pragma once

#include "backoffice/CommissionStore.h"
#include "widgets/DialogueCoches.h"
#include "widgets/SingleInstance.h"

class QLineEdit;

class TF_Paiement_utilisateur_cree;
// The open dialog, nullptr when none is.
extern TF_Paiement_utilisateur_cree* F_Paiement_utilisateur_cree;

// The payout of one agent's commissions: his settled payments whose
// commission is not paid yet, a tick on each (and in the header, to tick
// them all), the date of the payout (the server's date when shown) and the
// sum of the ticked commissions, kept up to date. The caller pays
// selection() on date() after OK.
class TF_Paiement_utilisateur_cree : public tulm::widgets::DialogueCoches {
    Q_OBJECT
public:
    TF_Paiement_utilisateur_cree(QWidget* owner, const QString& agent);
    ~TF_Paiement_utilisateur_cree() override;

    tulm::widgets::DataGrid* G;  // the candidate payments
    QLineEdit* somme_select;     // "Somme de la Selection:", read-only, yellow

    QList<tulm::backoffice::CommissionStore::Cle> selection() const;
    QDate date() const; // invalid when none is given (D's lowest date)

private:
    tulm::widgets::SingleInstance<TF_Paiement_utilisateur_cree> m_instance{this, F_Paiement_utilisateur_cree};
};
