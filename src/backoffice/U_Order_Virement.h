#pragma once

#include "widgets/RecordForm.h"
#include "widgets/SingleInstance.h"

class QComboBox;
namespace tulm::widgets {
class DateEdit;
}
class QPushButton;

class TF_Order_Virement;
extern TF_Order_Virement* F_Order_Virement;

// The transfer orders from one of the agency's accounts to a lawyer, a
// client or a member of staff, over a period. The amount is written out in
// words at every post; the beneficiary is picked in its register.
class TF_Order_Virement : public tulm::widgets::RecordForm {
    Q_OBJECT
public:
    explicit TF_Order_Virement(QWidget* owner = nullptr);

    tulm::widgets::DateEdit* D1;
    tulm::widgets::DateEdit* D2;
    QComboBox* LIBELE_COMPTE;
    QPushButton* Avocat;
    QPushButton* Personnel;
    QPushButton* Client;

    // Reads the orders of the period again ("Filtrer").
    void B_FilterClick();
    void Imprimer_VirementClick();
    // Picks the beneficiary in the register of that class; whatever way it
    // closes, the order takes what the register left behind.
    void choisirBeneficiaire(const QString& titre, const QString& classe);

public Q_SLOTS:
    void done(int result) override;

protected:
    void addRecord() override;
    void validateRecord() override;
    void showEvent(QShowEvent* event) override;

private:
    tulm::widgets::SingleInstance<TF_Order_Virement> m_instance{this, F_Order_Virement};
};
