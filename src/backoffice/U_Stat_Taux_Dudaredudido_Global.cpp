/*
 * Shows claims, payments and their rate by month, once for everything and once for a chosen
 * client. The constructor defines five queries and links the two client ones to the Client dataset
 * as their master. Showing the window opens them and fills the drop-down; closing it closes them
 * again. A choice in the drop-down only moves the current row of Client, and the linked tables
 * follow from there.
 */
#include "backoffice/U_Stat_Taux_Dudaredudido_Global.h"

#include "backoffice/TauxStore.h"
#include "core/U_Data1.h"
#include "widgets/Application.h"
#include "widgets/DataGrid.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using tulm::db::Dataset;
using tulm::widgets::DataGrid;
using tulm::widgets::Summary;

TF_Stat_Taux_Dudaredudido_Global* F_Stat_Taux_Dudaredudido_Global = nullptr;

namespace {

// A read-only grid of a month table (with its footer) or of its total line.
DataGrid* grille(Dataset* d, const QString& nom, bool mois, QWidget* parent)
{
    auto* g = new DataGrid(d, parent);
    g->setObjectName(nom);
    g->setReadOnly(true);
    g->setFindPanelVisible(false);
    QList<tulm::widgets::GridColumn> colonnes;
    // Year and month head only the month tables; the total line covers every month and has
    // neither.
    if (mois)
        colonnes << tulm::widgets::GridColumn{u"Annee"_s, u"Annee"_s} << tulm::widgets::GridColumn{u"Mois"_s, u"Mois"_s};
    colonnes << tulm::widgets::GridColumn{u"Creances_Total"_s, u"Creances Total"_s}
             << tulm::widgets::GridColumn{u"Paiement"_s, u"Paiement"_s}
             << tulm::widgets::GridColumn{u"Taux"_s, u"Taux"_s};
    g->setColumns(colonnes);
    if (mois) {
        // Taux gets no footer, because monthly rates cannot be added: 10 of 100 and 90 of 300 are
        // 10 % and 30 %, yet together 100 of 400, or 25 %. The overall rate belongs to the
        // separate total line.
        g->setFooter(u"Mois"_s, Summary::Count);
        g->setFooter(u"Creances_Total"_s, Summary::Sum);
        g->setFooter(u"Paiement"_s, Summary::Sum);
    }
    return g;
}

// The month table above its total line.
QWidget* page(DataGrid* mois, DataGrid* total, QWidget* haut = nullptr)
{
    auto* w = new QWidget;
    auto* box = new QVBoxLayout(w);
    if (haut)
        box->addWidget(haut);
    // The month table takes the spare height; the total line below is capped, since it has little
    // to show.
    box->addWidget(mois, 1);
    total->setMaximumHeight(90);
    box->addWidget(total);
    return w;
}

} // namespace

// The datasets take their connection from Data1, which must therefore exist before this window is
// made.
TF_Stat_Taux_Dudaredudido_Global::TF_Stat_Taux_Dudaredudido_Global(QWidget* owner)
    : QDialog(owner),
      Detail(Data1->C1, u"Detail"_s, this),
      ALL(Data1->C1, u"ALL"_s, this),
      Client(Data1->C1, u"Client"_s, this),
      Detail_Client(Data1->C1, u"Detail_Client"_s, this),
      ALL_Client(Data1->C1, u"ALL_Client"_s, this)
{
    setObjectName(u"F_Stat_Taux_Dudaredudido_Global"_s);
    setWindowTitle(u"Stat Taux Dudaredudido Global"_s);
    resize(900, 600);
    namespace Store = tulm::backoffice::TauxStore;
    Store::definirMois(Detail, false);
    Store::definirTotal(ALL, false);
    Store::definirClients(Client);
    Store::definirMois(Detail_Client, true);
    Store::definirTotal(ALL_Client, true);
    // Num_Client is the link to the master, so both the Client query and the two detail queries
    // have to know that field.
    Detail_Client.setMaster(&Client, {u"Num_Client"_s});
    ALL_Client.setMaster(&Client, {u"Num_Client"_s});

    G_Detail = grille(&Detail, u"G_Detail"_s, true, this);
    G_ALL = grille(&ALL, u"G_ALL"_s, false, this);
    G_Detail_Client = grille(&Detail_Client, u"G_Detail_Client"_s, true, this);
    G_ALL_Client = grille(&ALL_Client, u"G_ALL_Client"_s, false, this);

    auto* choix = new QWidget;
    auto* ligne = new QHBoxLayout(choix);
    ligne->setContentsMargins(0, 0, 0, 0);
    ligne->addWidget(new QLabel(u"Client"_s, choix));
    Client_Choix = new QComboBox(choix);
    Client_Choix->setObjectName(u"Client"_s);
    Client_Choix->setMinimumWidth(400);
    ligne->addWidget(Client_Choix);
    ligne->addStretch(1);
    connect(Client_Choix, &QComboBox::currentIndexChanged, this,
            [this](int index) { tulm::widgets::runGuarded([this, index] { ClientChange(index); }); });

    Onglets = new QTabWidget(this);
    Onglets->setObjectName(u"Onglets"_s);
    Onglets->addTab(page(G_Detail, G_ALL), u"Global"_s);
    Onglets->addTab(page(G_Detail_Client, G_ALL_Client, choix), u"Par Client"_s);
    auto* box = new QVBoxLayout(this);
    box->addWidget(Onglets);
}

// A spontaneous show comes from the window system, for example when a minimised window is
// restored, and must not open the queries again.
void TF_Stat_Taux_Dudaredudido_Global::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    tulm::widgets::runGuarded([this] {
        // All the openings share one guard, so the first that throws skips the rest and the
        // drop-down is not refilled.
        Detail.open();
        ALL.open();
        Client.open();
        Detail_Client.open(); // on the client table's current client, which they follow
        ALL_Client.open();
        chargerClients();
    });
}

void TF_Stat_Taux_Dudaredudido_Global::done(int result)
{
    // The two detail tables close before Client, their master. Each closing has its own guard, so
    // a failure on one does not leave the others open.
    for (Dataset* d : {&Detail_Client, &ALL_Client, &Client, &ALL, &Detail})
        tulm::widgets::runGuarded([d] { d->close(); });
    QDialog::done(result);
}

void TF_Stat_Taux_Dudaredudido_Global::chargerClients()
{
    // Clearing the list and adding its first item both change the current index; unblocked, those
    // signals would reach ClientChange and move the Client dataset while it is being read.
    const QSignalBlocker block(Client_Choix);
    Client_Choix->clear();
    const QStringList champs{u"Num_Code"_s, u"Societe"_s, u"Nom"_s, u"Prenom"_s};
    const int num = Client.fieldIndex(u"Num_Client");
    for (int row = 0; row < Client.recordCount(); ++row) {
        QStringList texte;
        for (const QString& c : champs)
            texte << Client.value(row, Client.fieldIndex(c)).toString();
        // The item carries its Num_Client, so ClientChange finds the row by key and not by
        // position.
        Client_Choix->addItem(texte.join(u"  "_s), Client.value(row, num));
    }
    // Shows the client the dataset already stands on, so the drop-down and the two tables agree
    // from the start without a locate. An empty table selects nothing.
    Client_Choix->setCurrentIndex(Client.isEmpty() ? -1 : Client_Choix->findData(Client.value(u"Num_Client"_s)));
}

void TF_Stat_Taux_Dudaredudido_Global::ClientChange(int index)
{
    // An index of -1 means no client is selected, and the dataset is inactive once the window has
    // been closed; in both cases there is no row to look for.
    if (index < 0 || !Client.isActive())
        return;
    Client.locate(u"Num_Client"_s, Client_Choix->itemData(index));
}
