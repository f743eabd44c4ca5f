#pragma once

#include "casework/FenetreListe.h"
#include "db/Dataset.h"
#include "widgets/SingleInstance.h"

class TF_Debiteur_Message_Admin;
extern TF_Debiteur_Message_Admin* F_Debiteur_Message_Admin;

// The notes the administrator left on debtor files, for the agent who owns
// each file (every note for admin), oldest first; a row opens its file.
class TF_Debiteur_Message_Admin : public tulm::casework::FenetreListe {
    Q_OBJECT
public:
    explicit TF_Debiteur_Message_Admin(QWidget* owner = nullptr);
    ~TF_Debiteur_Message_Admin() override;

    tulm::db::Dataset Q;

    void Chercher() override;

protected:
    void charger() override;

private:
    tulm::widgets::SingleInstance<TF_Debiteur_Message_Admin> m_instance{this, F_Debiteur_Message_Admin};
};
