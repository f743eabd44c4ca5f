#pragma once

#include "casework/AvocatStore.h"
#include "widgets/DialogueCoches.h"
#include "widgets/SingleInstance.h"

class QLineEdit;

class TF_Paiement_Avocat_cree;
// The open dialog, nullptr when none is.
extern TF_Paiement_Avocat_cree* F_Paiement_Avocat_cree;

// The finished, unpaid steps of one lawyer, to tick those the agency pays:
// a tick column (with tick-all in its header), the date of payment (the
// server's date when shown) and the sum of the ticked fees, kept up to date.
// The caller writes the payment from selection() and date() after OK.
class TF_Paiement_Avocat_cree : public tulm::widgets::DialogueCoches {
    Q_OBJECT
public:
    TF_Paiement_Avocat_cree(QWidget* owner, const QVariant& numAvocat);
    ~TF_Paiement_Avocat_cree() override;

    tulm::widgets::DataGrid* G_Q;  // the steps, in the order they are listed
    QLineEdit* Somme;              // "Somme de la Selection:", read-only

    QList<tulm::casework::AvocatStore::CleEtape> selection() const;
    QDate date() const;

private:
    tulm::widgets::SingleInstance<TF_Paiement_Avocat_cree> m_instance{this, F_Paiement_Avocat_cree};
};
