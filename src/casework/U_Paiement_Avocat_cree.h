#pragma once

#include "casework/AvocatStore.h"
#include "widgets/DialogueSaisie.h"
#include "db/Dataset.h"
#include "widgets/SingleInstance.h"

class QDateEdit;
class QLineEdit;

namespace tulm::widgets {
class DataGrid;
}

class TF_Paiement_Avocat_cree;
// The open dialog, nullptr when none is.
extern TF_Paiement_Avocat_cree* F_Paiement_Avocat_cree;

// The finished, unpaid steps of one lawyer, to tick those the agency pays:
// a tick column (with tick-all in its header), the date of payment (the
// server's date when shown) and the sum of the ticked fees, kept up to date.
// The caller writes the payment from selection() and date() after OK.
class TF_Paiement_Avocat_cree : public tulm::widgets::DialogueSaisie {
    Q_OBJECT
public:
    TF_Paiement_Avocat_cree(QWidget* owner, const QVariant& numAvocat);
    ~TF_Paiement_Avocat_cree() override;

    QDateEdit* D;                  // "Date Paiement"
    tulm::widgets::DataGrid* G_Q;  // the steps
    QLineEdit* Somme;              // "Somme de la Selection:", read-only

    // The steps, in the order they are listed.
    tulm::db::Dataset Q;

    QList<tulm::casework::AvocatStore::CleEtape> selection() const;
    QDate date() const;
    tulm::db::Money somme() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void afficherSomme();

    tulm::widgets::SingleInstance<TF_Paiement_Avocat_cree> m_instance{this, F_Paiement_Avocat_cree};
};
