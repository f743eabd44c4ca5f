/*
 * Shows a read-only grid of amounts per lawyer, with a count and four sums in the footer. The
 * constructor has AvocatStore define the query Q and binds the grid to it, without reading
 * anything. Showing the window opens or refreshes Q, and closing it closes Q. Data1 must exist
 * before the window is built, because Q takes its connection from Data1->C1.
 */
#include "casework/U_Etat_Avocat.h"

#include "casework/AvocatStore.h"
#include "core/U_Data1.h"
#include "widgets/Application.h"
#include "widgets/DataGrid.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using tulm::widgets::DataGrid;
using tulm::widgets::Summary;

TF_Etat_Avocat* F_Etat_Avocat = nullptr;

TF_Etat_Avocat::TF_Etat_Avocat(QWidget* owner) : QDialog(owner), Q(Data1->C1, u"Q"_s, this)
{
    setObjectName(u"F_Etat_Avocat"_s);
    setWindowTitle(u"Etat Avocats"_s);
    tulm::casework::AvocatStore::definirEtat(Q);
    auto* layout = new QVBoxLayout(this);
    auto* haut = new QHBoxLayout;
    haut->addStretch(1);
    Fermer = new QPushButton(u"Fermer"_s);
    Fermer->setObjectName(u"Fermer"_s);
    // Otherwise Enter, pressed in the dialog, could trigger this button and close the window.
    Fermer->setAutoDefault(false);
    connect(Fermer, &QPushButton::clicked, this, &QDialog::accept);
    haut->addWidget(Fermer);
    layout->addLayout(haut);
    G_Q = new DataGrid(&Q, this);
    G_Q->setObjectName(u"G_Q"_s);
    G_Q->setColumns({{u"Avocat"_s, u"Avocat"_s, 0},
                     {u"Nom"_s, u"Nom"_s, 0},
                     {u"Prenom"_s, u"Prenom"_s, 0},
                     {u"Wilaya"_s, u"Wilaya"_s, 0},
                     {u"Montant_En_Cours"_s, u"Montant_En_Cours"_s, 0},
                     {u"Montant_Terminer"_s, u"Montant_Terminer"_s, 0},
                     {u"Versement"_s, u"Versement"_s, 0},
                     {u"Rest_A_Payer"_s, u"Rest_A_Payer"_s, 0}});
    G_Q->setFooter(u"Avocat"_s, Summary::Count);
    for (const QString& f : {u"Montant_En_Cours"_s, u"Montant_Terminer"_s, u"Versement"_s, u"Rest_A_Payer"_s})
        G_Q->setFooter(f, Summary::Sum);
    G_Q->setReadOnly(true);
    layout->addWidget(G_Q, 1);
    resize(960, 560);
}

TF_Etat_Avocat::~TF_Etat_Avocat() = default;

void TF_Etat_Avocat::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance on restoring a minimised
    // window, and do not query again.
    if (!event->spontaneous())
        tulm::widgets::runGuarded([this] {
            if (Q.isActive())
                Q.refresh();
            else
                Q.open();
        });
}

void TF_Etat_Avocat::done(int result)
{
    // Fermer, Escape and the title bar all lead here, so the next show finds Q inactive and opens
    // it.
    Q.close();
    QDialog::done(result);
}
