#include "core/U_User.h"

#include "core/Passwords.h"
#include "core/U_Data1.h"
#include "db/Connection.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

using namespace Qt::StringLiterals;

TF_User* F_User = nullptr;

namespace tulm::core {

bool VerifierMotDePasse(const QString& user, const QString& typed)
{
    if (!Data1)
        throw std::logic_error("VerifierMotDePasse needs the data module");
    db::Connection& c = Data1->C1;
    if (user.isEmpty() || !c.isOpen())
        return false;

    db::Query read(c, u"select pass from utilisateur where utilisateur = :u"_s);
    read.bind(u"u"_s, user);
    read.exec();
    if (!read.next())
        return false; // no such user: nothing to compare with
    const QVariant stored = read.value(0);
    read.sql().finish();

    switch (verifyPassword(stored.toString(), typed)) {
    case PasswordCheck::Wrong:
        return false;
    case PasswordCheck::Right:
        return true;
    case PasswordCheck::RightLegacyClear:
        break;
    }
    // The row still held the password in clear: keep only its hash from now
    // on. The old value is part of the condition, so a password another
    // workstation changed meanwhile is not overwritten.
    db::Query upgrade(c);
    upgrade.prepare(stored.isNull()
                        ? u"update utilisateur set pass = :h where utilisateur = :u and pass is null"_s
                        : u"update utilisateur set pass = :h where utilisateur = :u and pass = :old"_s);
    upgrade.bind(u"h"_s, hashPassword(typed)).bind(u"u"_s, user);
    if (!stored.isNull())
        upgrade.bind(u"old"_s, stored.toString());
    upgrade.exec();
    // The data module's copy of the row must not keep the clear text either.
    if (Data1->utilisateur.isActive() && !Data1->utilisateur.isEditing())
        Data1->utilisateur.refresh();
    return true;
}

} // namespace tulm::core

namespace {

// The picture on top of the dialog: a person in front of a key.
QPixmap userPicture()
{
    QPixmap pm(64, 64);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x4e, 0x8c));
    p.drawEllipse(QRectF(20, 6, 24, 24));
    p.drawRoundedRect(QRectF(10, 32, 44, 28), 14, 14);
    p.setBrush(QColor(0xf2, 0xb1, 0x34));
    p.drawEllipse(QRectF(40, 38, 16, 16));
    p.drawRect(QRectF(30, 43, 14, 6));
    p.setBrush(QColor(0x1f, 0x4e, 0x8c));
    p.drawEllipse(QRectF(45, 43, 6, 6));
    return pm;
}

} // namespace

TF_User::TF_User(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"F_User"_s);
    setWindowTitle(u"Utilisateur"_s);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAutoFillBackground(true);
    QPalette sky = palette();
    sky.setColor(QPalette::Window, QColor(0xa6, 0xca, 0xf0));
    setPalette(sky);

    auto* picture = new QLabel;
    picture->setObjectName(u"Image1"_s);
    picture->setPixmap(userPicture());
    picture->setAlignment(Qt::AlignCenter);

    CH = new QComboBox;
    CH->setObjectName(u"CH"_s);
    CH->setEditable(true);
    CH->setInsertPolicy(QComboBox::NoInsert);
    CH->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    CH->setMinimumWidth(200);

    PASS = new QLineEdit;
    PASS->setObjectName(u"PASS"_s);
    PASS->setEchoMode(QLineEdit::Password);
    PASS->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);

    OLD_user = new QLabel(u"admin"_s, this);
    OLD_user->setObjectName(u"OLD_user"_s);
    OLD_user->hide();

    Valider = new QPushButton(u"OK"_s);
    Valider->setObjectName(u"Valider"_s);
    Valider->setDefault(true);
    Anuller = new QPushButton(u"Annuler"_s);
    Anuller->setObjectName(u"Anuller"_s);
    connect(Valider, &QPushButton::clicked, this, &QDialog::accept);
    connect(Anuller, &QPushButton::clicked, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(u"Utilisateur : "_s, CH);
    form->addRow(u"Password : "_s, PASS);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Valider);
    buttons->addWidget(Anuller);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 12, 18, 14);
    column->addWidget(picture);
    column->addLayout(form);
    column->addLayout(buttons);

    PASS->clear();
    CH->setFocus();
}

QString TF_User::nomUtilisateur() const
{
    return CH->currentText().trimmed();
}

void TF_User::setNomUtilisateur(const QString& name)
{
    const int i = CH->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    CH->setCurrentIndex(i);
    CH->setEditText(name);
}

bool TF_User::verifier()
{
    const bool ok = tulm::core::VerifierMotDePasse(nomUtilisateur(), PASS->text());
    PASS->clear();
    return ok;
}

void TF_User::chargerUtilisateurs()
{
    CH->clear();
    if (!Data1 || !Data1->C1.isOpen())
        return;
    tulm::db::Query q(Data1->C1, u"select utilisateur from utilisateur order by utilisateur"_s);
    q.exec();
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    CH->addItems(names);
}

void TF_User::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // The list is read afresh (users may have been added meanwhile); a name
    // already chosen stays, else the current user is proposed.
    const QString chosen = nomUtilisateur();
    chargerUtilisateurs();
    setNomUtilisateur(!chosen.isEmpty() ? chosen : Data1 ? Data1->currentUser() : QString());
}

void TF_User::keyPressEvent(QKeyEvent* event)
{
    // Enter moves on to the next control, as Tab does; it never closes the dialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}
