#pragma once

#include "core/Passwords.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class TData1;

namespace tulm::db {
class Connection;
}

// Asked once, when a database has no user yet: the password of the first
// administrator, "admin", typed twice. There is no built-in password.
class TF_Premier_Demarrage : public QDialog {
    Q_OBJECT
public:
    static constexpr int LongueurMinimale = tulm::core::LongueurMinimaleMotDePasse;

    explicit TF_Premier_Demarrage(QWidget* parent = nullptr);

    QLineEdit* Mot_de_passe;
    QLineEdit* Confirmation;
    QPushButton* Valider;
    QPushButton* Anuller;

    // The password once the dialog closed with OK.
    QString motDePasse() const;

    // Refuses, with a French message, an empty, too short or mismatching
    // entry; the dialog then stays open with both entries cleared.
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

namespace tulm::core {

// Creates the user "admin" (administrator, the password's Argon2id hash)
// holding every task of the catalogue, in one transaction.
void CreerAdministrateur(db::Connection& connection, const QString& password);

// The data module's question for a database without any user: asks for the
// administrator's password and creates him. False when the user cancelled.
bool PremierDemarrage(TData1& data);

} // namespace tulm::core
