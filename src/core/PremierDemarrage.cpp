/*
 * Asks for the first administrator's password and writes that user with its rights.
 * PremierDemarrage runs the dialog, whose accept() lets it close with OK only on a valid entry,
 * then takes the password out and hands it to CreerAdministrateur. The database is touched only
 * after the dialog was accepted, so a cancel leaves it as it was.
 */
#include "core/PremierDemarrage.h"

#include "core/Passwords.h"
#include "core/U_Data1.h"
#include "core/U_PRINCIPAL.h"
#include "db/Connection.h"
#include "widgets/Messages.h"
#include "widgets/ModalRunner.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// The dialog's texts spell this name out themselves, so a change here must be made there too.
const QString Administrateur = u"admin"_s;
}

TF_Premier_Demarrage::TF_Premier_Demarrage(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"F_Premier_Demarrage"_s);
    setWindowTitle(u"Premier démarrage"_s);

    auto* logo = new QLabel;
    logo->setPixmap(tulm::core::LogoApplication(56));
    logo->setAlignment(Qt::AlignTop);
    auto* text = new QLabel(u"Premier démarrage : choisissez le mot de passe de l'administrateur « admin »"_s);
    text->setObjectName(u"Message"_s);
    text->setWordWrap(true);
    QFont bold = text->font();
    bold.setBold(true);
    text->setFont(bold);
    auto* rule = new QLabel(u"Au moins %1 caractères. Il sera demandé à chaque connexion de « admin »."_s
                                .arg(LongueurMinimale));
    rule->setWordWrap(true);
    auto* head = new QHBoxLayout;
    head->addWidget(logo);
    auto* words = new QVBoxLayout;
    words->addWidget(text);
    words->addWidget(rule);
    head->addLayout(words, 1);

    Mot_de_passe = new QLineEdit;
    Mot_de_passe->setObjectName(u"Mot_de_passe"_s);
    Confirmation = new QLineEdit;
    Confirmation->setObjectName(u"Confirmation"_s);
    for (QLineEdit* e : {Mot_de_passe, Confirmation}) {
        e->setEchoMode(QLineEdit::Password);
        e->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    }
    // Only the first field is filtered: Enter in the confirmation still reaches the default button
    // and submits the form.
    Mot_de_passe->installEventFilter(this);
    auto* form = new QFormLayout;
    form->addRow(u"Mot de passe"_s, Mot_de_passe);
    form->addRow(u"Confirmation"_s, Confirmation);

    Valider = new QPushButton(u"OK"_s);
    Valider->setObjectName(u"Valider"_s);
    Valider->setDefault(true);
    Anuller = new QPushButton(u"Annuler"_s);
    Anuller->setObjectName(u"Anuller"_s);
    // Goes through this class's accept(), which checks the entry, while cancelling goes straight
    // to QDialog::reject and checks nothing.
    connect(Valider, &QPushButton::clicked, this, &TF_Premier_Demarrage::accept);
    connect(Anuller, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Valider);
    buttons->addWidget(Anuller);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 18, 14);
    column->setSpacing(12);
    column->addLayout(head);
    column->addLayout(form);
    column->addLayout(buttons);
    setMinimumWidth(460);
}

// The text is returned as typed, not trimmed: spaces count towards the length and become part of
// the password.
QString TF_Premier_Demarrage::motDePasse() const
{
    return Mot_de_passe->text();
}

void TF_Premier_Demarrage::accept()
{
    // The length is judged before the match: "abc" with "abd" is refused as too short, "abcdef"
    // with "abcdeg" as not identical. An empty entry gets this dialog's own wording in place of
    // the general one.
    QString refus = tulm::core::refusMotDePasse(Mot_de_passe->text());
    if (Mot_de_passe->text().isEmpty())
        refus = u"Saisissez le mot de passe de l'administrateur."_s;
    else if (refus.isEmpty() && Mot_de_passe->text() != Confirmation->text())
        refus = u"Le mot de passe et sa confirmation ne sont pas identiques."_s;
    if (refus.isEmpty()) {
        QDialog::accept();
        return;
    }
    // The fields are emptied and the focus moved before the message shows, so the user starts
    // again from the first field once it is closed. QDialog::accept is not called on this path,
    // which is what keeps the dialog open.
    Mot_de_passe->clear();
    Confirmation->clear();
    Mot_de_passe->setFocus();
    tulm::widgets::Messages::warning(refus);
}

bool TF_Premier_Demarrage::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in the password goes on to its confirmation instead of
    // submitting half the form.
    if (watched == Mot_de_passe && event->type() == QEvent::KeyPress) {
        // The cast relies on the KeyPress test above. Returning true stops the key there, so it
        // never gets to the dialog's default button.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Confirmation->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

namespace tulm::core {

void CreerAdministrateur(db::Connection& c, const QString& password)
{
    // The hash is slow on purpose and can throw when memory runs out, so it is computed before the
    // transaction begins.
    const QString hash = hashPassword(password);
    db::Transaction tx(c);
    db::Query user(c, u"insert into utilisateur (utilisateur, pass, admin) values (:u, :p, :a)"_s);
    user.bind(u"u"_s, Administrateur).bind(u"p"_s, hash).bind(u"a"_s, true, db::Type::Bool);
    user.exec();
    // Copies the whole task table in one statement, one row for each task, with valide set to
    // true. An empty table adds no rows and the user is still created.
    db::Query tasks(c, u"insert into utilisateur_tache (utilisateur, tache, button, valide, forme1, type1) "
                       "select :u, tache, button, :v, forme1, type1 from tache"_s);
    tasks.bind(u"u"_s, Administrateur).bind(u"v"_s, true, db::Type::Bool);
    tasks.exec();
    // Reached only when both inserts went through; an exception from either one skips the commit.
    tx.commit();
}

bool PremierDemarrage(TData1& data)
{
    // Over the window that asked (the login form at start-up), if any.
    TF_Premier_Demarrage dialog(QApplication::activeModalWidget());
    if (widgets::ModalRunner::run(dialog) != QDialog::Accepted)
        return false;
    // The password must be read before the two fields are cleared, as motDePasse() returns the
    // current text of the field.
    const QString password = dialog.motDePasse();
    dialog.Mot_de_passe->clear();
    dialog.Confirmation->clear();
    CreerAdministrateur(data.C1, password);
    return true;
}

} // namespace tulm::core
