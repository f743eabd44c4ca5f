#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace tulm::widgets {
class FieldBinder;
}

// The company window: the agency's own details, the one row of
// Data1->societe. Typing in any editor puts the row in edit; "Valider" and
// "Annuler" are usable only then. An empty table gets its row, with the
// installation's placeholder name (core::NomSocieteParDefaut), when the
// window is shown.
//
// The mail password is never shown: its editor is empty ("(inchangé)" when a
// password is stored), and what is typed there replaces the stored one,
// encrypted for this workstation, on "Valider". A password stored by another
// workstation cannot be read here, and the window says so.
class TF_Societe : public QDialog {
    Q_OBJECT
public:
    explicit TF_Societe(QWidget* owner = nullptr);
    ~TF_Societe() override;

    // Shown under the mail password when the stored one cannot be read here.
    static const QString MotDePasseAutrePoste;

    QTabWidget* PageControl;
    QToolButton* Fermer;
    QPushButton* Valider;
    QPushButton* Annuler;
    QLabel* logo;               // the logo, scaled
    QToolButton* Charger_Logo;  // loads the logo from a picture file
    QLineEdit* gmail_password;  // a new mail password, masked
    QLabel* Etat_gmail_password;

    void ValiderClick();
    void AnnulerClick();
    void Charger_LogoClick();

public Q_SLOTS:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void construire();
    void etatChange();
    void afficherLogo();
    void afficherMotDePasse();

    tulm::widgets::FieldBinder* m_binder = nullptr;
};

extern TF_Societe* F_Societe;
