/*
 * Lets the user choose a message template and puts its French or Arabic text into a memo. The
 * dialog returns only a result code; the chosen template is the current row of the shared
 * Message_SMS dataset, which the grid moves. ChargerModele() therefore reads the dataset after the
 * dialog has ended and closes it last.
 */
#include "U_Charger_Message.h"

#include "core/U_Data1.h"
#include "widgets/DataGrid.h"
#include "widgets/ModalRunner.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TF_Charger_Message::TF_Charger_Message(QWidget* owner) : QDialog(owner)
{
    setObjectName(u"F_Charger_Message"_s);
    setWindowTitle(u"Charger_Message"_s);
    resize(420, 480);
    grille = new tulm::widgets::DataGrid(&Data1->Message_SMS);
    grille->setObjectName(u"G_Message"_s);
    grille->setColumns({{u"Message1"_s, u"Message1"_s}});
    grille->setReadOnly(true);
    grille->setFooter(u"Message1"_s, tulm::widgets::Summary::Count);
    grille->setFindPanelVisible(true);
    auto* fr = new QPushButton(u"Message_FR"_s);
    fr->setObjectName(u"Message_FR"_s);
    auto* ar = new QPushButton(u"Message_AR"_s);
    ar->setObjectName(u"Message_AR"_s);
    // The language travels as the dialog's result: Accepted for French, Yes for Arabic.
    connect(fr, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(ar, &QPushButton::clicked, this, [this] { done(QDialogButtonBox::Yes); });
    auto* boutons = new QHBoxLayout;
    boutons->addWidget(fr);
    boutons->addWidget(ar);
    auto* l = new QVBoxLayout(this);
    l->addWidget(grille);
    l->addLayout(boutons);
}

void TF_Charger_Message::showEvent(QShowEvent* event)
{
    // Opened before the base class handles the event, so the dataset is ready when the window
    // appears.
    Data1->Message_SMS.open();
    QDialog::showEvent(event);
}

namespace tulm::sms {

void ChargerModele(QWidget* owner, QPlainTextEdit* memo)
{
    TF_Charger_Message picker(owner);
    Data1->Message_SMS.open();
    const int result = tulm::widgets::ModalRunner::run(picker);
    db::Dataset& m = Data1->Message_SMS;
    const bool any = m.isActive() && !m.isEmpty();
    // With no template to take, the memo is emptied rather than left as it was.
    memo->setPlainText(!any ? QString()
                            : m.value(result == QDialog::Accepted ? u"Message_FR"_s : u"Message_AR"_s).toString());
    // Closed only now, because the text above is read from its current row.
    m.close();
}

} // namespace tulm::sms
