#pragma once

#include "casework/FenetreListeBanque.h"
#include "widgets/SingleInstance.h"

class TF_Tout_Control;
extern TF_Tout_Control* F_Tout_Control;

// Every verification request whatever its state, with its count and total;
// "  Transfert vers " exports the grid as "Tout_Control".
class TF_Tout_Control : public FenetreListeBanque {
    Q_OBJECT
public:
    explicit TF_Tout_Control(QWidget* owner = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    tulm::widgets::SingleInstance<TF_Tout_Control> m_instance{this, F_Tout_Control};
};
