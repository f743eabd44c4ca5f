#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the password of the database login role when the server wants
// one. The caller keeps what was typed in the workstation secrets; the form
// itself keeps nothing once it is gone.
class TF_Mot_De_Passe_Base : public QDialog {
    Q_OBJECT
public:
    TF_Mot_De_Passe_Base(const QString& host, const QString& dbUser, QWidget* parent = nullptr);

    QString password() const;

private:
    QLabel* Message = nullptr;
    QLineEdit* PASS_BASE = nullptr;
    QPushButton* B_OK = nullptr;
    QPushButton* B_Annuler = nullptr;
};
