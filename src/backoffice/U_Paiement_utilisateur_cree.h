#pragma once

#include "backoffice/Commun.h"
#include "widgets/DialogueSaisie.h"
#include "backoffice/CommissionStore.h"
#include "db/Dataset.h"
#include "db/Money.h"
#include "widgets/SingleInstance.h"

class QDateEdit;
class QLineEdit;

namespace tulm::widgets {
class DataGrid;
}

class TF_Paiement_utilisateur_cree;
// The open dialog, nullptr when none is.
extern TF_Paiement_utilisateur_cree* F_Paiement_utilisateur_cree;

// The payout of one agent's commissions: his settled payments whose
// commission is not paid yet, a tick on each (and in the header, to tick
// them all), the date of the payout (the server's date when shown) and the
// sum of the ticked commissions, kept up to date. The caller pays
// selection() on date() after OK.
class TF_Paiement_utilisateur_cree : public tulm::widgets::DialogueSaisie {
    Q_OBJECT
public:
    TF_Paiement_utilisateur_cree(QWidget* owner, const QString& agent);
    ~TF_Paiement_utilisateur_cree() override;

    QDateEdit* D;                // "Date Paiement"; its lowest date stands for none
    tulm::widgets::DataGrid* G;  // the candidate payments
    QLineEdit* somme_select;     // "Somme de la Selection:", read-only

    tulm::db::Dataset Q; // the candidates

    QList<tulm::backoffice::CommissionStore::Cle> selection() const;
    QDate date() const; // invalid when none is given
    tulm::db::Money somme() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void afficherSomme();

    tulm::widgets::SingleInstance<TF_Paiement_utilisateur_cree> m_instance{this, F_Paiement_utilisateur_cree};
};
