/*
 * A dialog base for statistics lists, and the hand-over that opens a debtor's file from a row. The
 * constructor lays out the commands, the optional period and the grid over Q but gives Q no SQL: a
 * derived window supplies the query, the columns and further commands. The first show triggers
 * FiltrerClick, so the query must be ready by then. Button clicks and row activation run through
 * runGuarded, and opening a file goes through the shared Data1->Client.
 */
#include "backoffice/FenetreStat.h"

#include "backoffice/Commun.h"
#include "backoffice/StatStore.h"
#include "core/U_Data1.h"
#include "core/U_PRINCIPAL.h"
#include "core/U_T_EXEL.h"
#include "widgets/Application.h"
#include "widgets/DataGrid.h"
#include "widgets/FieldEditors.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

FenetreStat::FenetreStat(QWidget* owner, const QString& objectName, const QString& nomExport, bool avecPeriode)
    : QDialog(owner), Q(Data1->C1, u"Q"_s, this), m_nomExport(nomExport)
{
    setObjectName(objectName);
    setWindowTitle(objectName);
    resize(1100, 650);
    auto* box = new QVBoxLayout(this);
    auto* haut = new QHBoxLayout;
    // The commands have a layout of their own, so those a derived window adds later still land
    // left of the stretch and the export button. It must exist before the first call of commande.
    m_commandes = new QHBoxLayout;
    haut->addLayout(m_commandes);
    haut->addStretch(1);
    box->addLayout(haut);
    commande(u"Fermer"_s, u"Fermer"_s, [this] { reject(); });
    commande(u"Chercher"_s, u"Chercher"_s, [this] { ChercherClick(); });
    auto* exporter = new QPushButton(u"  Transfert vers "_s, this);
    exporter->setObjectName(u"Transfert_vers"_s);
    exporter->setAutoDefault(false);
    connect(exporter, &QPushButton::clicked, this, [this] { tulm::widgets::runGuarded([this] { TransfertClick(); }); });
    haut->addWidget(exporter);
    // Without a period D1 and D2 stay null, which is what showEvent and FiltrerClick test.
    if (avecPeriode)
        box->addLayout(tulm::backoffice::barrePeriode(this, D1, D2, [this] { FiltrerClick(); }));
    m_grid = new tulm::widgets::DataGrid(&Q, this);
    m_grid->setObjectName(u"Grille"_s);
    m_grid->setReadOnly(true);
    m_grid->setFindPanelVisible(true);
    box->addWidget(m_grid, 1);
    connect(m_grid, &tulm::widgets::DataGrid::rowActivated, this,
            [this] { tulm::widgets::runGuarded([this] { ChercherClick(); }); });
}

QPushButton* FenetreStat::commande(const QString& name, const QString& caption, std::function<void()> action)
{
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [action = std::move(action)] { tulm::widgets::runGuarded(action); });
    m_commandes->addWidget(b);
    return b;
}

void FenetreStat::colonnes(const QList<tulm::widgets::GridColumn>& colonnes, const QStringList& sommes)
{
    m_grid->setColumns(colonnes);
    // The list of columns must not be empty, as first() needs an element.
    m_grid->setFooter(colonnes.first().field, tulm::widgets::Summary::Count);
    for (const QString& f : sommes)
        m_grid->setFooter(f, tulm::widgets::Summary::Sum);
}

void FenetreStat::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimised window is
    // restored. Neither these nor a later show may reset the dates the user has chosen.
    if (event->spontaneous() || !m_premierAffichage)
        return;
    // Cleared before the read, so a failed first read is not repeated at the next show.
    m_premierAffichage = false;
    tulm::widgets::runGuarded([this] {
        if (D1) {
            const QDate aujourdhui = Data1->GetDateServer();
            D1->setDate(aujourdhui);
            D2->setDate(aujourdhui);
        }
        FiltrerClick();
    });
}

void FenetreStat::FiltrerClick()
{
    // The period is bound between the close and the open that relirePeriode does. A window without
    // dates simply runs its query again.
    tulm::backoffice::relirePeriode(Q, [this] {
        if (D1)
            tulm::backoffice::StatStore::periode(Q, D1->date(), D2->date());
    });
}

void FenetreStat::ChercherClick()
{
    if (!Q.isActive() || Q.isEmpty() || !m_grid->hasCurrentRow())
        return;
    // The derived window's query must therefore return both of these fields.
    tulm::backoffice::ouvrirDebiteur(this, Q.value(u"Num_Client"_s), Q.value(u"Num_Code_Debiteur"_s).toString());
}

void FenetreStat::TransfertClick()
{
    TF_T_EXEL exportation(this);
    exportation.ExportGridToXLSX(m_nomExport, m_grid);
}

void FenetreStat::keyPressEvent(QKeyEvent* event)
{
    // Handled here, Enter does not reach QDialog, which would press a default button. Other keys,
    // such as Escape, keep their usual effect.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !m_grid->isAncestorOf(focusWidget())) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

namespace tulm::backoffice {

bool ouvrirDebiteur(QWidget* owner, const QVariant& numClient, const QString& code)
{
    TData1& data = *Data1;
    tulm::db::Dataset& client = data.Client;
    // Must be read before the open below, since it decides whether Fin closes the table at the
    // end.
    const bool dejaOuvert = client.isActive();
    // The hand-over ends however the file ends, also when it never opens.
    struct Fin {
        TData1& data;
        bool fermer;
        ~Fin()
        {
            data.Rech_Debiteur = false;
            // An exception leaving a destructor would end the program, so the close runs guarded.
            if (fermer)
                tulm::widgets::runGuarded([this] { data.Client.close(); });
        }
    } fin{data, !dejaOuvert};
    client.open();
    bool trouve = !numClient.isNull() && client.locate(u"Num_Client"_s, numClient);
    // A table opened just now is already fresh, so only one that was open before is read again. A
    // null client number is never searched for.
    if (!trouve && dejaOuvert && !numClient.isNull()) {
        // A client added by another workstation since the table was read.
        client.refresh();
        trouve = client.locate(u"Num_Client"_s, numClient);
    }
    if (!trouve)
        return false;
    // Both values must be set before the form opens. The guard resets the flag after openForm has
    // returned.
    data.Rech_Debiteur = true;
    data.Num_Debiteur_Rech = code;
    return TF_PRINCIPAL::openForm(u"TF_Debiteur"_s, owner);
}

} // namespace tulm::backoffice
