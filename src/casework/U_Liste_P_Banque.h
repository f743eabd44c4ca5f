#pragma once

#include "casework/FenetreListeBanque.h"
#include "widgets/SingleInstance.h"

class TF_Liste_P_Banque;
extern TF_Liste_P_Banque* F_Liste_P_Banque;

// The cheques of every agent falling due between two dates, empty until
// "Filtrer"; "Pointage" (or a double click) opens the cheque's bank debtor on
// that cheque; "  Transfert vers " exports the grid as "Liste_1".
class TF_Liste_P_Banque : public FenetreListeBanque {
    Q_OBJECT
public:
    explicit TF_Liste_P_Banque(QWidget* owner = nullptr);

    void FiltrerClick();
    void PointageClick();

private:
    tulm::widgets::SingleInstance<TF_Liste_P_Banque> m_instance{this, F_Liste_P_Banque};
};
