#include "core/U_Sauvgarder_Archive.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TF_Sauvgarder_Archive* F_Sauvgarder_Archive = nullptr;

namespace {
// A dialog without system menu buttons.
constexpr Qt::WindowFlags SansBoutons = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
} // namespace

TF_Sauvgarder_Archive::TF_Sauvgarder_Archive(QWidget* owner) : QDialog(owner, SansBoutons)
{
    setObjectName(u"F_Sauvgarder_Archive"_s);
    setWindowTitle(u" Sauvgarder Archive"_s);
    auto* column = new QVBoxLayout(this);
    auto* label = new QLabel(u"Nom Archive"_s);
    label->setObjectName(u"Label1"_s);
    A1 = new QLineEdit;
    A1->setObjectName(u"A1"_s);
    A1->setMinimumWidth(280);
    label->setBuddy(A1);
    column->addWidget(label);
    column->addWidget(A1);
    auto* buttons = new QHBoxLayout;
    OK = new QPushButton(u"OK"_s);
    OK->setObjectName(u"OK"_s);
    Annuler = new QPushButton(u"Annuler"_s);
    Annuler->setObjectName(u"Annuler"_s);
    // Enter moves between the controls: no button takes it as a default.
    OK->setAutoDefault(false);
    Annuler->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(OK);
    buttons->addWidget(Annuler);
    column->addLayout(buttons);
    connect(OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Annuler, &QPushButton::clicked, this, &QDialog::reject);
    F_Sauvgarder_Archive = this;
    connect(this, &QObject::destroyed, [] { F_Sauvgarder_Archive = nullptr; });
}

void TF_Sauvgarder_Archive::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    A1->setText(u"ARCHIVE"_s);
    A1->selectAll();
    A1->setFocus();
}

void TF_Sauvgarder_Archive::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}
