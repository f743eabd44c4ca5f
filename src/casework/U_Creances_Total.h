#pragma once

#include "widgets/DialogueSaisie.h"
#include "widgets/SingleInstance.h"
#include "db/Money.h"

#include <optional>

class QCheckBox;
class QLineEdit;

class TF_Creances_Total;
// The open dialog, nullptr when none is.
extern TF_Creances_Total* F_Creances_Total;

// The choice of what the total claim counts: the claim, the fee with tax and
// the filing costs with tax (each shown with its box) and a penalty. Not
// bound: the caller presets the values and reads the choice after OK. The
// first three boxes follow the user's rights each time the dialog is shown.
class TF_Creances_Total : public tulm::widgets::DialogueSaisie {
    Q_OBJECT
public:
    explicit TF_Creances_Total(QWidget* owner = nullptr);

    void setMontants(tulm::db::Money montantCreance, tulm::db::Money honorairesTtc, tulm::db::Money fraisTtc);
    void setPenalite(tulm::db::Money penalite);
    void setCoches(bool c1, bool c2, bool c3, bool c4);
    // Box i, 1 to 4.
    bool coche(int i) const;
    // The amount in P; nothing when the box is empty or not an amount.
    std::optional<tulm::db::Money> penalite() const;

    QLineEdit* Montant_Creance;
    QLineEdit* HONORAIRES_TTC;
    QLineEdit* Frais_Depot_Dossier_TTC;
    QLineEdit* P;
    QCheckBox* c1;
    QCheckBox* c2;
    QCheckBox* c3;
    QCheckBox* c4;

protected:
    bool peutFermer(int result) override;
    void showEvent(QShowEvent* event) override;

private:
    tulm::widgets::SingleInstance<TF_Creances_Total> m_instance{this, F_Creances_Total};
};
