/*
 * Fills a list with the template names from ReportFolders at each program-driven show and turns
 * the accepted row back into a file path. dossier() builds on cheminChoisi(), which checks the
 * dialog result before it looks at the selection.
 */
#include "core/U_Appel_Rapport.h"

#include "core/ReportFolders.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using tulm::core::ReportFolders;

TF_Appel_Rapport::TF_Appel_Rapport(QWidget* owner) : QDialog(owner)
{
    setObjectName(u"F_Appel_Rapport"_s);
    setWindowTitle(u"F_Appel_Rapport"_s);
    resize(360, 420);

    ListBox = new QListWidget(this);
    ListBox->setObjectName(u"ListBox"_s);
    ListBox->setSelectionMode(QAbstractItemView::SingleSelection);

    OK = new QPushButton(u"OK"_s, this);
    OK->setObjectName(u"OK"_s);
    OK->setDefault(true);
    Annuler = new QPushButton(u"Annuler"_s, this);
    Annuler->setObjectName(u"Annuler"_s);

    auto* boutons = new QHBoxLayout;
    boutons->addStretch();
    boutons->addWidget(OK);
    boutons->addWidget(Annuler);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListBox);
    layout->addLayout(boutons);

    connect(OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Annuler, &QPushButton::clicked, this, &QDialog::reject);
    // clear() in lister() also drops the selection, so a refill switches OK off again until a row
    // is picked.
    connect(ListBox, &QListWidget::itemSelectionChanged, this,
            [this] { OK->setEnabled(!ListBox->selectedItems().isEmpty()); });
    OK->setEnabled(false);
}

void TF_Appel_Rapport::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system, for instance on restoring a minimised
    // window; relisting then would lose the user's selection.
    if (!event->spontaneous())
        lister();
    QDialog::showEvent(event);
}

void TF_Appel_Rapport::lister()
{
    ListBox->clear();
    ListBox->addItems(ReportFolders::templates());
}

QString TF_Appel_Rapport::dossier() const
{
    const QString chemin = cheminChoisi();
    return chemin.isEmpty() ? ReportFolders::officeFolder() : QFileInfo(chemin).absolutePath();
}

QString TF_Appel_Rapport::cheminChoisi() const
{
    // A row can stay selected after "Annuler", so the dialog result decides first and the
    // selection second.
    if (result() != QDialog::Accepted)
        return {};
    const QList<QListWidgetItem*> choix = ListBox->selectedItems();
    if (choix.isEmpty())
        return {};
    return ReportFolders::templatePath(choix.first()->text());
}
