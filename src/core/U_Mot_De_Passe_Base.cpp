/*
 * Asks for the password of a database role on a given host and ends accepted or rejected through
 * its two buttons. The caller reads password() after the dialog closes and before destroying it.
 */
#include "core/U_Mot_De_Passe_Base.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TF_Mot_De_Passe_Base::TF_Mot_De_Passe_Base(const QString& host, const QString& dbUser, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(u"F_Mot_De_Passe_Base"_s);
    setWindowTitle(u"Mot de passe de la base"_s);

    // Both values go in with one arg() call, so a host that itself contains "%2" is not
    // substituted again.
    Message = new QLabel(u"Le serveur « %1 » demande le mot de passe de l'utilisateur « %2 » de la base de données."_s
                             .arg(host, dbUser),
                         this);
    Message->setObjectName(u"Message"_s);
    Message->setWordWrap(true);
    // Host and role come from the settings: shown as they are, never as markup.
    Message->setTextFormat(Qt::PlainText);

    PASS_BASE = new QLineEdit(this);
    PASS_BASE->setObjectName(u"PASS_BASE"_s);
    PASS_BASE->setEchoMode(QLineEdit::Password);

    B_OK = new QPushButton(u"OK"_s, this);
    B_OK->setObjectName(u"B_OK"_s);
    B_OK->setDefault(true);
    B_Annuler = new QPushButton(u"Annuler"_s, this);
    B_Annuler->setObjectName(u"B_Annuler"_s);
    // Buttons in a QDialog take over Enter once focused; turning this off leaves Enter to B_OK.
    B_Annuler->setAutoDefault(false);
    connect(B_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(B_Annuler, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(B_OK);
    buttons->addWidget(B_Annuler);
    auto* column = new QVBoxLayout(this);
    column->addWidget(Message);
    column->addWidget(PASS_BASE);
    column->addLayout(buttons);
    setMinimumWidth(380);
    PASS_BASE->setFocus();
}

QString TF_Mot_De_Passe_Base::password() const
{
    // The text is returned whatever the outcome, so the caller checks for acceptance first.
    return PASS_BASE->text();
}
