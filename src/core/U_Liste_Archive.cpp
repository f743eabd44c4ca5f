/*
 * Shows the archives of the folder named in Edit1 and hands back the one picked. Each show refills
 * the lists through remplir(), so Edit1 must hold the folder before the dialog appears, and the
 * caller reads selection() once it is accepted.
 */
#include "core/U_Liste_Archive.h"

#include "core/Archives.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TF_Liste_Archive* F_Liste_Archive = nullptr;

TF_Liste_Archive::TF_Liste_Archive(QWidget* owner) : PetitDialogue(owner, u"F_Liste_Archive"_s, u"Liste_Archive"_s)
{
    auto* column = new QVBoxLayout(this);
    Header = new QLabel(u"Liste Archives"_s);
    Header->setObjectName(u"Header"_s);
    Header->setAlignment(Qt::AlignCenter);
    Header->setStyleSheet(u"#Header { background: #ffeb3b; color: #3a2f00; font-weight: bold; padding: 6px; }"_s);
    column->addWidget(Header);
    ListBox1 = new QListWidget;
    ListBox1->setObjectName(u"ListBox1"_s);
    ListBox1->setMinimumSize(360, 240);
    column->addWidget(ListBox1);
    // Given a parent but left out of the layout: this list and Edit1 only carry data.
    ListBox2 = new QListWidget(this);
    ListBox2->setObjectName(u"ListBox2"_s);
    ListBox2->hide();
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(u"Edit1"_s);
    Edit1->hide();
    boutons(column, u"Ouvrir"_s, u"Ouvrir"_s, Ouvrir, Annuler);
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    F_Liste_Archive = this;
    connect(this, &QObject::destroyed, [] { F_Liste_Archive = nullptr; });
}

QString TF_Liste_Archive::selection() const
{
    const QListWidgetItem* item = ListBox1->currentItem();
    // The current item can be unselected, so both are tested before its text counts as a choice.
    return item && item->isSelected() ? item->text() : QString();
}

void TF_Liste_Archive::remplir()
{
    ListBox1->clear();
    ListBox2->clear();
    const tulm::core::ArchiveListing listing = tulm::core::listArchives(Edit1->text());
    ListBox1->addItems(listing.archives);
    ListBox2->addItems(listing.folders);
    if (ListBox1->count() == 0)
        return;
    // Preselecting row 0 gives selection() an answer at once; an empty folder leaves it empty.
    ListBox1->setCurrentRow(0);
    ListBox1->setFocus();
}

void TF_Liste_Archive::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    remplir();
}
