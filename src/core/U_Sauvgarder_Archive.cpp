/*
 * Builds a small dialog with one line for the archive name and the two buttons that PetitDialogue
 * lays out, and keeps the global pointer in step with the window's life.
 */
#include "core/U_Sauvgarder_Archive.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TF_Sauvgarder_Archive* F_Sauvgarder_Archive = nullptr;

TF_Sauvgarder_Archive::TF_Sauvgarder_Archive(QWidget* owner)
    : PetitDialogue(owner, u"F_Sauvgarder_Archive"_s, u" Sauvgarder Archive"_s)
{
    auto* column = new QVBoxLayout(this);
    auto* label = new QLabel(u"Nom Archive"_s);
    label->setObjectName(u"Label1"_s);
    A1 = new QLineEdit;
    A1->setObjectName(u"A1"_s);
    A1->setMinimumWidth(280);
    label->setBuddy(A1);
    column->addWidget(label);
    column->addWidget(A1);
    boutons(column, u"OK"_s, u"OK"_s, OK, Annuler);
    F_Sauvgarder_Archive = this;
    connect(this, &QObject::destroyed, [] { F_Sauvgarder_Archive = nullptr; });
}

void TF_Sauvgarder_Archive::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Set on each show rather than in the constructor, so a name typed earlier does not come back;
    // selected, it is replaced by the first key typed.
    A1->setText(u"ARCHIVE"_s);
    A1->selectAll();
    A1->setFocus();
}
