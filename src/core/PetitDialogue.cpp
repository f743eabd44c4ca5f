/*
 * Gives small forms a shared frame: a title bar without buttons, a confirm and cancel row, and
 * Enter that moves the focus. A derived dialog fills its column first and then calls boutons,
 * which appends the row at the bottom.
 */
#include "core/PetitDialogue.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace tulm::core {

PetitDialogue::PetitDialogue(QWidget* owner, const QString& objectName, const QString& caption)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(objectName);
    setWindowTitle(caption);
}

void PetitDialogue::boutons(QVBoxLayout* column, const QString& okName, const QString& okCaption, QPushButton*& ok,
                            QPushButton*& annuler)
{
    auto* row = new QHBoxLayout;
    ok = new QPushButton(okCaption);
    ok->setObjectName(okName);
    annuler = new QPushButton(QStringLiteral("Annuler"));
    annuler->setObjectName(QStringLiteral("Annuler"));
    // A button in a QDialog is auto-default unless told otherwise, and Enter on it would then
    // click it.
    ok->setAutoDefault(false);
    annuler->setAutoDefault(false);
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(annuler);
    column->addLayout(row);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(annuler, &QPushButton::clicked, this, &QDialog::reject);
}

void PetitDialogue::keyPressEvent(QKeyEvent* event)
{
    // Return is the main key, Enter the keypad's. QDialog's own handler would click a default
    // button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace tulm::core
