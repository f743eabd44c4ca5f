#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tulm::core {

// Checks the password typed for the user of that exact name (case-sensitive)
// against utilisateur.pass on the data module's live connection. An unknown
// name is refused. A row that still holds its password in clear from an
// older database is compared as typed and, on success only, gets the hash
// in place of the clear text. Neither text is ever logged or kept.
// Every login of the program (login form, change of user) goes through here.
bool VerifierMotDePasse(const QString& user, const QString& typed);

} // namespace tulm::core

// The change-of-user dialog, created at start-up and kept for the whole run.
// It only collects a name and a password: the main window verifies them
// (VerifierMotDePasse) and moves the data module to the user once the
// password is right.
class TF_User : public QDialog {
    Q_OBJECT
public:
    explicit TF_User(QWidget* parent = nullptr);

    QComboBox* CH;      // user name, the names of the user table
    QLineEdit* PASS;    // password, masked
    QLabel* OLD_user;   // hidden: the user to come back to when a change is cancelled
    QPushButton* Valider;
    QPushButton* Anuller;

    // The user name as chosen or typed.
    QString nomUtilisateur() const;
    void setNomUtilisateur(const QString& name);
    // Verifies the typed password for the chosen name and clears it in any case.
    bool verifier();
    // Reads the names of the user table again (the list is read at each show).
    void chargerUtilisateurs();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

extern TF_User* F_User;
