/*
 * Dialog that hands a number of debtor files from one agent to another. The receiving agent is
 * fixed at construction, and showing the dialog fills the list of giving agents and the counts.
 * choisirDonneur refreshes the giving side whenever that agent changes. ValiderClick checks the
 * input, has TransfertStore do the move, reports the result and closes. The queries go through the
 * shared connection Data1->C1.
 */
#include "casework/U_Transfert_Debiteur.h"

#include "casework/DebiteurStore.h"
#include "casework/TransfertStore.h"
#include "core/U_Data1.h"
#include "core/U_Utilisateur.h"
#include "db/Connection.h"
#include "widgets/Application.h"
#include "widgets/Messages.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using tulm::casework::TransfertStore::nombreDebiteurs;
using tulm::widgets::Messages;

TF_Transfert_Debiteur* F_Transfert_Debiteur = nullptr;

// A receveur passed by the caller wins, and the users window is consulted only when it is empty.
// The name is read once, so selecting another user later does not change this dialog. Without an
// open users window or a current row, m_receveur stays empty.
TF_Transfert_Debiteur::TF_Transfert_Debiteur(QWidget* owner, const QString& receveur)
    : QDialog(owner), m_receveur(receveur)
{
    setObjectName(u"F_Transfert_Debiteur"_s);
    setWindowTitle(u"F_Transfert_Debiteur"_s);
    // The receiving agent is the one the users window has selected.
    if (m_receveur.isEmpty() && F_Utilisateur && F_Utilisateur->utilisateur.isActive()
        && !F_Utilisateur->utilisateur.isEmpty())
        m_receveur = F_Utilisateur->utilisateur.value(u"utilisateur"_s).toString();

    const auto etiquette = [this](const QString& nom) {
        auto* l = new QLabel(this);
        l->setObjectName(nom);
        return l;
    };
    utilisateur = new QComboBox(this);
    utilisateur->setObjectName(u"utilisateur"_s);
    Nombre_Depuis = etiquette(u"Nombre_Depuis"_s);
    Transfert_Vers = etiquette(u"Transfert_Vers"_s);
    Nombre_Vers = etiquette(u"Nombre_Vers"_s);
    N = new QLineEdit(this);
    N->setObjectName(u"N"_s);
    Total = etiquette(u"Total"_s);
    Total->setStyleSheet(u"QLabel { background-color: lime; }"_s);

    auto* grille = new QGridLayout;
    grille->addWidget(new QLabel(u"Nombre Debiteur"_s, this), 0, 2);
    grille->addWidget(new QLabel(u"Transfert Depuis"_s, this), 1, 0);
    grille->addWidget(utilisateur, 1, 1);
    grille->addWidget(Nombre_Depuis, 1, 2);
    grille->addWidget(new QLabel(u"Transfert Vers"_s, this), 2, 0);
    grille->addWidget(Transfert_Vers, 2, 1);
    grille->addWidget(Nombre_Vers, 2, 2);
    grille->addWidget(new QLabel(u"Nombre Transfert"_s, this), 3, 0);
    grille->addWidget(N, 3, 1);
    grille->addWidget(Total, 3, 2);

    Valider = new QPushButton(u"Valider"_s, this);
    Valider->setObjectName(u"Valider"_s);
    // Qt makes buttons in a dialog auto-default, which would let Enter press one of them. Both are
    // switched off because Enter serves to move between fields here, see keyPressEvent.
    Valider->setAutoDefault(false);
    Annuler = new QPushButton(u"Annuler"_s, this);
    Annuler->setObjectName(u"Annuler"_s);
    Annuler->setAutoDefault(false);
    connect(Valider, &QPushButton::clicked, this, [this] { tulm::widgets::runGuarded([this] { ValiderClick(); }); });
    connect(Annuler, &QPushButton::clicked, this, &QDialog::reject);
    auto* boutons = new QHBoxLayout;
    boutons->addStretch(1);
    boutons->addWidget(Valider);
    boutons->addWidget(Annuler);

    auto* box = new QVBoxLayout(this);
    box->addLayout(grille);
    box->addLayout(boutons);
    // The size is fixed after the layouts are filled, so that sizeHint() counts all the widgets.
    // The width is at least 460, and the 0 leaves the height to the hint.
    setFixedSize(sizeHint().expandedTo(QSize(460, 0)));
    connect(utilisateur, &QComboBox::currentIndexChanged, this,
            [this] { tulm::widgets::runGuarded([this] { choisirDonneur(); }); });
}

void TF_Transfert_Debiteur::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    tulm::widgets::runGuarded([this] {
        {
            // Clearing and refilling the list changes its index and would run choisirDonneur, with
            // its query, on half-filled data. The block ends with this scope, and choisirDonneur
            // is called once by hand below.
            const QSignalBlocker block(utilisateur);
            utilisateur->clear();
            utilisateur->addItems(tulm::casework::DebiteurStore::utilisateurs(Data1->C1));
            // With no agent to list, the index is -1 and currentText() is empty.
            utilisateur->setCurrentIndex(utilisateur->count() > 0 ? 0 : -1);
        }
        Transfert_Vers->setText(m_receveur);
        Nombre_Vers->setText(QString::number(nombreDebiteurs(Data1->C1, m_receveur)));
        // The count is needed before choisirDonneur runs, because that method reads N to work out
        // Total.
        m_nombreDepuis = nombreDebiteurs(Data1->C1, utilisateur->currentText());
        // By default every file of the giving agent moves.
        N->setText(QString::number(m_nombreDepuis));
        choisirDonneur();
        utilisateur->setFocus(Qt::OtherFocusReason);
    });
}

// Recounts the giving agent's files and refreshes the two labels that depend on them. N is read
// but not written, so a number typed by the user survives a change of agent.
void TF_Transfert_Debiteur::choisirDonneur()
{
    m_nombreDepuis = nombreDebiteurs(Data1->C1, utilisateur->currentText());
    Nombre_Depuis->setText(QString::number(m_nombreDepuis));
    const std::optional<int> n = tulm::casework::TransfertStore::nombreTransfert(N->text());
    // Text that nombreTransfert refuses counts as 0 here, without a message; ValiderClick is where
    // it is reported. With 12 files and 5 in N the label shows 17.
    Total->setText(QString::number(m_nombreDepuis + n.value_or(0)));
}

void TF_Transfert_Debiteur::ValiderClick()
{
    // Both checks come before the transfer and return without accept(), so a refusal moves nothing
    // and leaves the dialog open with the focus on the field to correct.
    const std::optional<int> n = tulm::casework::TransfertStore::nombreTransfert(N->text());
    if (!n) {
        Messages::warning(u"Le nombre de débiteurs à transférer doit être un nombre entier positif ou nul."_s);
        N->setFocus(Qt::OtherFocusReason);
        N->selectAll();
        return;
    }
    const QString depuis = utilisateur->currentText();
    if (depuis == m_receveur) {
        Messages::warning(u"« %1 » est à la fois celui qui donne et celui qui reçoit : choisissez un autre agent "
                          "dans « Transfert Depuis ». Aucun débiteur n'a été transféré."_s.arg(depuis));
        utilisateur->setFocus(Qt::OtherFocusReason);
        return;
    }
    // If this throws, accept() is not reached and the dialog stays open.
    const qlonglong deplaces = tulm::casework::TransfertStore::transferer(Data1->C1, depuis, m_receveur, *n);
    const QString compteRendu = tulm::casework::TransfertStore::compteRendu(depuis, deplaces, *n);
    // Fewer files may move than were asked for: 7 moved out of 10 gives a warning, while 10 out of
    // 10, or 0 out of 0, is plain information. The dialog closes in either case.
    if (deplaces >= *n)
        Messages::information(compteRendu);
    else
        Messages::warning(compteRendu);
    accept();
}

void TF_Transfert_Debiteur::keyPressEvent(QKeyEvent* event)
{
    // Enter goes to the next field, as Tab does. Returning before the base class keeps QDialog
    // from giving the key its usual meaning of pressing the default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}
