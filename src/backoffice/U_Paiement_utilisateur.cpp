/*
 * Shows a list of debtor payments with their commissions, reads it again for the current user at
 * each showing, and lets him filter, pay out, untick and print it. Payout and untick start from
 * the current row, write through CommissionStore on the shared connection Data1->C1, then refresh
 * the list. Filtering works on the grid alone and leaves the dataset open. Printing takes that
 * filter back from the grid and runs it as a query of its own in P_Print, so the list keeps its
 * place while the print reads its rows.
 */
#include "backoffice/U_Paiement_utilisateur.h"

#include "backoffice/CommissionStore.h"
#include "backoffice/Commun.h"
#include "backoffice/U_Paiement_utilisateur_cree.h"
#include "core/U_Data1.h"
#include "report/ReportData.h"
#include "report/ReportExpression.h"
#include "widgets/Application.h"
#include "widgets/DataGrid.h"
#include "widgets/DetachWindow.h"
#include "widgets/FieldEditors.h"
#include "widgets/GridFilter.h"
#include "widgets/LoadingSplash.h"
#include "widgets/Messages.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

#include <stdexcept>

using namespace Qt::StringLiterals;
using tulm::db::Dataset;
using tulm::widgets::FilterCondition;
using tulm::widgets::Messages;
using tulm::widgets::Summary;
namespace Store = tulm::backoffice::CommissionStore;

TF_Paiement_utilisateur* F_Paiement_utilisateur = nullptr;

TF_Paiement_utilisateur::TF_Paiement_utilisateur(QWidget* owner)
    : QDialog(owner), Paiement_utilisateur(Data1->C1, u"Paiement_utilisateur"_s, this),
      P_Print(Data1->C1, u"P_Print"_s, this)
{
    setObjectName(u"F_Paiement_utilisateur"_s);
    setWindowTitle(u"F_Paiement_utilisateur"_s);
    Store::definirListe(Paiement_utilisateur, QString());

    // Makes one push button of the window. The action is moved into the slot and lives as long as
    // the connection. Auto-default is off because a QDialog would otherwise let Enter press a
    // button, while Enter is used here to move the focus.
    auto bouton = [this](const QString& name, const QString& caption, std::function<void()> action) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [action = std::move(action)] { tulm::widgets::runGuarded(action); });
        return b;
    };

    // --- top bar
    auto* haut = new QHBoxLayout;
    Quitter = bouton(u"Quitter"_s, u"Fermer"_s, [this] { reject(); });
    // The menu is created just after its button, which is its parent; the slot reads the member
    // only when clicked, and it is set by then.
    Recherche = bouton(u"Recherche"_s, u"Menu"_s, [this] { MenuRecherche->popup(QCursor::pos()); });
    MenuRecherche = new QMenu(Recherche);
    Imprimer = MenuRecherche->addAction(u"Imprimer"_s);
    Imprimer->setObjectName(u"Imprimer"_s);
    connect(Imprimer, &QAction::triggered, this, [this] { tulm::widgets::runGuarded([this] { ImprimerClick(); }); });
    auto* titre = new QLabel(u"Paiement_utilisateur"_s, this);
    titre->setObjectName(u"Titre"_s);
    haut->addWidget(Quitter);
    haut->addWidget(Recherche);
    haut->addWidget(titre, 1, Qt::AlignCenter);

    // --- filter bar
    auto* filtre = new QHBoxLayout;
    Paiement_utilisateur_Cree = bouton(u"Paiement_utilisateur_Cree"_s, u"Créé"_s, [this] { Paiement_utilisateur_CreeClick(); });
    filtre->addWidget(Paiement_utilisateur_Cree);
    filtre->addStretch(1);
    // D1 and D2 receive their editors here; B_FilterClick reads the two bounds from them.
    tulm::backoffice::ajouterPeriode(this, filtre, D1, u"Du"_s, D2, u"Au"_s);
    B_Filter = bouton(u"B_Filter"_s, u"Filtrer"_s, [this] { B_FilterClick(); });
    filtre->addWidget(B_Filter);
    Paiement_utilisateur_Decocher =
        bouton(u"Paiement_utilisateur_Decocher"_s, u"Decocher"_s, [this] { Paiement_utilisateur_DecocherClick(); });
    filtre->addWidget(Paiement_utilisateur_Decocher);

    // --- the list
    Grid = new tulm::widgets::DataGrid(&Paiement_utilisateur, this);
    Grid->setObjectName(u"Grid"_s);
    Grid->setReadOnly(true);
    Grid->setColumns({{u"utilisateur_Debiteur"_s, u"utilisateur_Debiteur"_s},
                      {u"utilisateur"_s, u"utilisateur"_s},
                      {u"Procedure0"_s, u"Procedure"_s},
                      {u"Num_Code_Debiteur"_s, u"Num_Code_Debiteur"_s},
                      {u"regler"_s, u"regler"_s},
                      {u"date_reglement"_s, u"date_reglement"_s},
                      {u"Date_Paiement_utilisateur"_s, u"Date_Paiement_utilisateur"_s},
                      {u"Paiement_utilisateur"_s, u"Paiement_utilisateur"_s},
                      {u"Montant"_s, u"Montant"_s},
                      {u"Taux_utilisateur"_s, u"Taux_utilisateur"_s},
                      {u"Somme_utilisateur"_s, u"Somme_utilisateur"_s}});
    Grid->setFooter(u"utilisateur"_s, Summary::Count);
    Grid->setFooter(u"Somme_utilisateur"_s, Summary::Sum);
    Grid->setFooter(u"Montant"_s, Summary::Sum);
    // The agent's rate as a percentage ("###.00%": 10 is "10.00%").
    tulm::backoffice::colonneTaux(Grid, u"Taux_utilisateur"_s, u"###.00%"_s);
    // The printed rows are those the filter keeps: no find text beside it.
    Grid->setFindPanelVisible(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(haut);
    layout->addLayout(filtre);
    layout->addWidget(Grid, 1);
    resize(1280, 640);
}

TF_Paiement_utilisateur::~TF_Paiement_utilisateur()
{
    // The datasets are members, so they are destroyed before the QDialog base deletes the grid
    // that still points to the list. The window has to be detached from the list while both exist.
    tulm::widgets::detachWindow(this, {&Paiement_utilisateur});
}

void TF_Paiement_utilisateur::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for instance when a minimised window is
    // restored. The list is then left as it is instead of being read again.
    if (event->spontaneous())
        return;
    // The rights are read at each showing, not once in the constructor, so the buttons follow the
    // user of the moment.
    Paiement_utilisateur_Cree->setEnabled(Data1->Paiement_utilisateur_Cree);
    Paiement_utilisateur_Decocher->setEnabled(Data1->Paiement_utilisateur_Decocher);
    // The list is closed before it is defined again, so that the open below runs the query of the
    // current user.
    Paiement_utilisateur.close();
    Store::definirListe(Paiement_utilisateur, Data1->currentUser());
    tulm::widgets::AfficherChargement(true, u"Chargement.."_s);
    // The splash has to come down on both paths: without the catch, a failed open would leave it
    // on the screen. The exception is then passed on unchanged.
    try {
        Paiement_utilisateur.open();
    } catch (...) {
        tulm::widgets::AfficherChargement(false);
        throw;
    }
    tulm::widgets::AfficherChargement(false);
}

void TF_Paiement_utilisateur::keyPressEvent(QKeyEvent* event)
{
    // Enter moves to the next control.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The event ends here and never reaches QDialog, which would look for a default button to
        // press.
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TF_Paiement_utilisateur::aUneLigne() const
{
    // Payout and untick both need a row. The grid is asked as well as the dataset, because a
    // dataset with rows can still leave the grid without a current one.
    return Paiement_utilisateur.isActive() && !Paiement_utilisateur.isEmpty() && Grid->hasCurrentRow();
}

void TF_Paiement_utilisateur::B_FilterClick()
{
    const QDate du = D1->date();
    const QDate au = D2->date();
    tulm::widgets::GridFilter f;
    // Both conditions bear on the same field and both bounds are included. A period from
    // 01/03/2024 to 31/03/2024 gives the description "date_reglement du 01/03/2024 au 31/03/2024".
    f.conditions = {{u"date_reglement"_s, FilterCondition::Op::GreaterOrEqual, {du}},
                    {u"date_reglement"_s, FilterCondition::Op::LessOrEqual, {au}}};
    f.description = u"date_reglement du "_s + du.toString(u"dd/MM/yyyy"_s) + u" au "_s + au.toString(u"dd/MM/yyyy"_s);
    tulm::widgets::setGridFilter(*Grid, f);
}

void TF_Paiement_utilisateur::Paiement_utilisateur_CreeClick()
{
    // The right is tested again here, although showEvent already disables the button without it.
    if (!Data1->Paiement_utilisateur_Cree || !aUneLigne())
        return;
    // The current row only chooses the agent; the dialog then offers that agent's commissions,
    // whether or not the list shows them.
    const QString agent = Paiement_utilisateur.value(u"utilisateur_Debiteur"_s).toString();
    TF_Paiement_utilisateur_cree dialogue(this, agent);
    // Every ticked commission is paid, or none is.
    if (dialogue.executer([&dialogue] { Store::payer(Data1->C1, dialogue.selection(), dialogue.date()); }))
        Paiement_utilisateur.refresh();
}

void TF_Paiement_utilisateur::Paiement_utilisateur_DecocherClick()
{
    if (!Data1->Paiement_utilisateur_Decocher || !aUneLigne())
        return;
    if (!Messages::question(u"Confirmez a Decocher ?"_s))
        return;
    const Dataset& d = Paiement_utilisateur;
    // bufferRow turns the current record number into the row from which cle builds the key. The
    // key is taken before the update, since the refresh that follows reads the rows again.
    Store::decocher(Data1->C1, Store::cle(d, d.bufferRow(d.recNo())));
    Paiement_utilisateur.refresh();
}

void TF_Paiement_utilisateur::ImprimerClick()
{
    const std::optional<tulm::widgets::GridFilter> filtre = tulm::widgets::gridFilter(*Grid);
    // An empty result means the filter cannot be written as a query. The print stops before
    // P_Print is touched, instead of going out with rows the grid does not show.
    if (!filtre)
        throw std::logic_error("the commission list's filter cannot be sent to the server");
    P_Print.close();
    Store::definirListeFiltree(P_Print, Data1->currentUser(), *filtre);
    // Closes P_Print on every way out, exceptions included. It is declared before the open and
    // lives to the end of the method, so the rows stay readable while the callback below builds
    // the report data.
    struct Fermeture {
        Dataset& d;
        ~Fermeture() { d.close(); }
    } fermeture{P_Print};
    P_Print.open();
    tulm::backoffice::imprimerParChoix(this, [this] {
        return tulm::backoffice::Donnees{
            tulm::report::ReportDataset::fromDataset(u"B_Paiement_utilisateur"_s, P_Print, tulm::report::RowRange::AllRows)};
    });
}
