/*
 * Window that sets a client's settled debtor payments against the money remitted to that client.
 * Client is the master dataset, and Q and Versement_Client are linked to it by Num_Client, so
 * moving its current row changes everything shown. Row changes in the two linked datasets lead to
 * calculer, which recomputes the three figures from all their rows. Adding and modifying both go
 * through saisir, which posts or cancels the row the caller has opened. The datasets are opened on
 * show and closed in done.
 */
#include "casework/U_Versement_Client_Local.h"

#include "casework/ImpressionModele.h"
#include "casework/U_Ajoutter_Paiement_Client.h"
#include "core/U_Appel_Rapport.h"
#include "core/U_Data1.h"
#include "widgets/Application.h"
#include "widgets/DataGrid.h"
#include "widgets/Messages.h"
#include "widgets/ModalRunner.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using tulm::db::Dataset;
using tulm::db::FieldDef;
using tulm::db::Money;
using tulm::widgets::Messages;
using tulm::widgets::Summary;

TF_Versement_Client_Local* F_Versement_Client_Local = nullptr;

// The three datasets belong to this window, so moving through clients here does not disturb the
// shared ones in Data1. definirRequetes runs before construire, which binds grids and signals to
// them.
TF_Versement_Client_Local::TF_Versement_Client_Local(QWidget* owner)
    : QDialog(owner),
      Client(Data1->C1, u"Client"_s, this),
      Q(Data1->C1, u"Q"_s, this),
      Versement_Client(Data1->C1, u"Versement_Client"_s, this)
{
    setObjectName(u"F_Versement_Client_Local"_s);
    setWindowTitle(u"F_Versement_Client_Local"_s);
    resize(1100, 680);
    definirRequetes();
    construire();
}

// Defines the datasets without opening them; showEvent does that. Client has no master, and the
// other two name it as theirs through Num_Client.
void TF_Versement_Client_Local::definirRequetes()
{
    tulm::core::defineDataset(Client, nullptr, {}, u"Num_Client"_s);

    // Settled payments, whatever their destination, with the debtor's and the client's codes.
    tulm::core::defineDataset(Q, &Client, {u"Num_Client"_s}, {}, u"Debiteur_Paiement"_s);
    // The two codes come from scalar subqueries, not joins, so a payment whose debtor or client is
    // not found still appears, with a null code. The sort ends on the payment number to keep
    // payments of the same day and debtor in a steady order.
    Q.setSql(u"select p.*, (select d.Num_Code_Debiteur from Debiteur d where d.Num_Client = p.Num_Client "
             "and d.Num_Debiteur = p.Num_Debiteur) as Num_Code_Debiteur, "
             "(select c.Num_Code from Client c where c.Num_Client = p.Num_Client) as Code_Client "
             "from Debiteur_Paiement p where p.Num_Client = :Num_Client and p.regler = :regler "
             "order by p.Date_paiement, p.Num_Debiteur, p.Num_Paiement"_s);
    // Only this parameter is set by hand; Num_Client is the field that links Q to Client.
    Q.setParam(u"regler"_s, true);
    // These two fields are results of the subqueries and not columns of Debiteur_Paiement, so they
    // are declared separately and read-only.
    for (const QString& champ : {u"Num_Code_Debiteur"_s, u"Code_Client"_s}) {
        FieldDef f;
        f.name = champ;
        f.size = 50;
        f.readOnly = true;
        Q.declareField(f);
    }

    // Remittances: numbered within the client by the transaction that posts them.
    tulm::core::defineDataset(Versement_Client, &Client, {u"Num_Client"_s}, u"Num"_s);
    // A new remittance starts with the server's date, which is already in the row when the entry
    // dialog opens.
    Versement_Client.afterInsert([](Dataset& v) { v[u"Date_Versement"_s] = Data1->GetDateServer(); });
    // The number is taken at posting and only for a new row. An entry that is cancelled therefore
    // uses up no number, and a modified remittance keeps the one it has. Num_Client restricts the
    // numbering to the current client.
    Versement_Client.beforePost([](Dataset& v) {
        if (v.state() == Dataset::Insert)
            v[u"Num"_s] = Data1->nextNumber(u"Versement_Client"_s, u"Num"_s,
                                            {{u"Num_Client"_s, v.value(u"Num_Client"_s)}});
    });
}

void TF_Versement_Client_Local::construire()
{
    // Makes a named button whose action runs inside runGuarded. Auto-default is off so that Enter
    // does not trigger a command by accident.
    const auto bouton = [this](const QString& nom, const QString& libelle, std::function<void()> action) {
        auto* b = new QPushButton(libelle, this);
        b->setObjectName(nom);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [action] { tulm::widgets::runGuarded(action); });
        return b;
    };
    auto* haut = new QHBoxLayout;
    haut->addWidget(bouton(u"Quitter"_s, u"Fermer"_s, [this] { reject(); }));
    // The menu is created just below; the lambda reads the member at click time, so it must be set
    // before the window can be used, not before this line.
    QPushButton* menu = bouton(u"Recherche"_s, u"Menu"_s, [this] { MenuRecherche->popup(QCursor::pos()); });
    haut->addWidget(menu);
    MenuRecherche = new QMenu(menu);
    MenuRecherche->setObjectName(u"MenuRecherche"_s);
    QAction* imprimer = MenuRecherche->addAction(u"Imprimer"_s);
    imprimer->setObjectName(u"Imprimer"_s);
    connect(imprimer, &QAction::triggered, this, [this] { tulm::widgets::runGuarded([this] { ImprimerClick(); }); });
    haut->addSpacing(20);
    haut->addWidget(new QLabel(u"Client : "_s, this));
    Client_Choix = new QComboBox(this);
    Client_Choix->setObjectName(u"Client_Choix"_s);
    Client_Choix->setMinimumWidth(360);
    haut->addWidget(Client_Choix);
    haut->addStretch(1);
    // activated is emitted for a choice made by the user and not for setCurrentIndex. The handler
    // that follows Client can thus update the box without coming back here. The item data holds
    // the Num_Client to locate.
    connect(Client_Choix, &QComboBox::activated, this, [this](int index) {
        tulm::widgets::runGuarded([this, index] { Client.locate(u"Num_Client"_s, Client_Choix->itemData(index)); });
    });

    G_Paiement = new tulm::widgets::DataGrid(&Q, this);
    G_Paiement->setObjectName(u"G_Paiement"_s);
    G_Paiement->setColumns({{u"Date_paiement"_s, u"Date paiement"_s},
                            {u"Code_Client"_s, u"Num Client"_s},
                            {u"Num_Code_Debiteur"_s, u"N° Debiteur"_s},
                            {u"Vers"_s, u"Vers"_s},
                            {u"Mode_reglement"_s, u"Mode reglement"_s},
                            {u"regler"_s, u"Regler"_s},
                            {u"Paiement_utilisateur"_s, u"P"_s},
                            {u"Date_Paiement_utilisateur"_s, u"Date Paiement utilisateur"_s},
                            {u"utilisateur_regler"_s, u"utilisateur Regler"_s},
                            {u"utilisateur"_s, u"utilisateur"_s},
                            {u"Somme_utilisateur"_s, u"Somme utilisateur"_s},
                            {u"Montant"_s, u"Montant"_s}});
    G_Paiement->setReadOnly(true);
    G_Paiement->setFooter(u"Date_paiement"_s, Summary::Count);
    G_Paiement->setFooter(u"Montant"_s, Summary::Sum);
    G_Paiement->setFooter(u"Somme_utilisateur"_s, Summary::Sum);

    Debiteur_Ajoutter = bouton(u"Debiteur_Ajoutter"_s, u"Ajouter"_s, [this] { Debiteur_AjoutterClick(); });
    Versement_Modifier = bouton(u"Versement_Modifier"_s, u"Modifier"_s, [this] { Versement_ModifierClick(); });
    Versement_Supprimer = bouton(u"Versement_Supprimer"_s, u"Supprimer"_s, [this] { Versement_SupprimerClick(); });
    // Makes a bold, right-aligned label for one of the three amounts; calculer fills in the text.
    const auto chiffre = [this](const QString& nom) {
        auto* l = new QLabel(this);
        l->setObjectName(nom);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        return l;
    };
    Somme = chiffre(u"Somme"_s);
    Versement = chiffre(u"Versement"_s);
    Reste = chiffre(u"Reste"_s);
    Observation = new QPlainTextEdit(this);
    Observation->setObjectName(u"Observation"_s);
    Observation->setReadOnly(true);

    auto* gauche = new QVBoxLayout;
    auto* commandes = new QHBoxLayout;
    commandes->addWidget(Debiteur_Ajoutter);
    commandes->addWidget(Versement_Modifier);
    commandes->addWidget(Versement_Supprimer);
    commandes->addStretch(1);
    gauche->addLayout(commandes);
    auto* figures = new QFormLayout;
    figures->addRow(u"Somme"_s, Somme);
    figures->addRow(u"Versement"_s, Versement);
    figures->addRow(u"Reste"_s, Reste);
    figures->addRow(u"Observation"_s, Observation);
    gauche->addLayout(figures);

    G_Versement = new tulm::widgets::DataGrid(&Versement_Client, this);
    G_Versement->setObjectName(u"G_Versement"_s);
    G_Versement->setColumns({{u"Date_Versement"_s, u"Date"_s},
                             {u"Mode_reglement"_s, u"Mode_reglement"_s},
                             {u"Montant"_s, u"Montant"_s}});
    G_Versement->setReadOnly(true);
    G_Versement->setFooter(u"Montant"_s, Summary::Sum);
    G_Versement->setFooter(u"Date_Versement"_s, Summary::Count);

    auto* bas = new QHBoxLayout;
    bas->addLayout(gauche, 1);
    bas->addWidget(G_Versement, 2);
    auto* box = new QVBoxLayout(this);
    box->addLayout(haut);
    box->addWidget(G_Paiement, 3);
    box->addLayout(bas, 2);

    // The figures follow the rows; the note follows the current remittance.
    for (Dataset* ds : {&Q, &Versement_Client}) {
        // All three signals lead to the same full recalculation, so no running total has to be
        // kept in step with single changes.
        connect(ds, &Dataset::rowsReset, this, [this] { calculer(); });
        connect(ds, &Dataset::rowChanged, this, [this] { calculer(); });
        connect(ds, &Dataset::rowRemoved, this, [this] { calculer(); });
    }
    Versement_Client.followCurrentRow(this, [this] {
        // Without a current remittance the note is cleared, so that the text of the previous
        // client or of a deleted row does not linger.
        const bool ligne = Versement_Client.isActive() && !Versement_Client.isEmpty();
        Observation->setPlainText(ligne ? Versement_Client.value(u"Observation"_s).toString() : QString());
    });
    // Keeps the box on the client whose data is shown when Client moves by other means than the
    // box. With no client the index is -1, which shows no selection.
    Client.followCurrentRow(this, [this] {
        const int i = Client.isActive() && !Client.isEmpty()
            ? Client_Choix->findData(Client.value(u"Num_Client"_s))
            : -1;
        if (i != Client_Choix->currentIndex())
            Client_Choix->setCurrentIndex(i);
    });
}

void TF_Versement_Client_Local::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    tulm::widgets::runGuarded([this] {
        // The master is opened first because the other two take their Num_Client from its current
        // row. chargerClients comes after, since it reads the rows of Client.
        Client.open();
        Q.open();
        Versement_Client.open();
        chargerClients();
        // The user's rights are applied at each show, and the click handlers test them again.
        Versement_Modifier->setEnabled(Data1->Versement_Modifier);
        Versement_Supprimer->setEnabled(Data1->Versement_Supprimer);
        calculer();
    });
}

// Accepting, rejecting and closing the window all end here, which makes it the one place to
// release the datasets. The linked ones are closed before their master, each under its own guard,
// and a pending edit is cancelled first so that it is not left open.
void TF_Versement_Client_Local::done(int result)
{
    for (Dataset* ds : {&Versement_Client, &Q, &Client}) {
        tulm::widgets::runGuarded([ds] {
            if (ds->isEditing())
                ds->cancel();
            ds->close();
        });
    }
    QDialog::done(result);
}

// Rebuilds the client list from the rows of Client. Each entry shows the code, company, name and
// first name, and carries Num_Client as its data, which is what findData and locate work with.
void TF_Versement_Client_Local::chargerClients()
{
    // Stops the box from announcing index changes while it is emptied and refilled.
    const QSignalBlocker block(Client_Choix);
    Client_Choix->clear();
    const QStringList champs{u"Num_Code"_s, u"Societe"_s, u"Nom"_s, u"Prenom"_s};
    for (int row = 0; row < Client.recordCount(); ++row) {
        QStringList texte;
        // Empty fields are kept in the join: a client without a company shows four spaces between
        // code and name, two from each separator.
        for (const QString& c : champs)
            texte << Client.value(row, Client.fieldIndex(c)).toString();
        Client_Choix->addItem(texte.join(u"  "_s), Client.value(row, Client.fieldIndex(u"Num_Client")));
    }
    // The client whose figures are shown is the one the list shows.
    Client_Choix->setCurrentIndex(Client.isEmpty() ? -1 : Client_Choix->findData(Client.value(u"Num_Client"_s)));
}

// Copies the rows of both datasets into plain lists and leaves the arithmetic to
// chiffresVersement. A dataset that is not open adds nothing to its list, so the method can also
// run before opening or during closing.
void TF_Versement_Client_Local::calculer()
{
    QList<tulm::casework::PaiementRecu> paiements;
    if (Q.isActive()) {
        const int montant = Q.fieldIndex(u"Montant");
        const int regler = Q.fieldIndex(u"regler");
        const int vers = Q.fieldIndex(u"Vers");
        // Q holds payments whatever their destination, so Vers and regler are passed along with
        // each amount for the rule to decide what counts.
        for (int row = 0; row < Q.recordCount(); ++row)
            paiements.append({Q.value(row, montant).value<Money>(), Q.value(row, regler).toBool(),
                              Q.value(row, vers).toString()});
    }
    QList<Money> versements;
    if (Versement_Client.isActive()) {
        const int montant = Versement_Client.fieldIndex(u"Montant");
        for (int row = 0; row < Versement_Client.recordCount(); ++row)
            versements.append(Versement_Client.value(row, montant).value<Money>());
    }
    // The result is kept so that chiffres() returns the same figures as the labels show.
    m_chiffres = tulm::casework::chiffresVersement(paiements, versements);
    Somme->setText(m_chiffres.Somme.toString());
    Versement->setText(m_chiffres.Versement.toString());
    Reste->setText(m_chiffres.Reste.toString());
}

// Runs the entry dialog on the current remittance. The caller must already have put
// Versement_Client in insert or edit. Accepting posts the row, and any other way out cancels it.
void TF_Versement_Client_Local::saisir()
{
    Dataset& v = Versement_Client;
    try {
        TF_Ajoutter_Paiement_Client dialogue(this, v);
        if (tulm::widgets::ModalRunner::run(dialogue) == QDialog::Accepted)
            v.post();
        else
            v.cancel();
    } catch (...) {
        // A failure in the dialog or in the post must not leave the row in edit behind a closed
        // dialog. The state is tested because the row may already be out of edit. The exception
        // then goes on to the caller, and the recalculation below is skipped.
        if (v.isEditing())
            v.cancel();
        throw;
    }
    calculer();
}

// Adds a remittance, not a debtor, for the current client. Without a client there is no Num_Client
// to attach it to, so nothing happens.
void TF_Versement_Client_Local::Debiteur_AjoutterClick()
{
    if (Client.isEmpty())
        return;
    Versement_Client.append();
    saisir();
}

void TF_Versement_Client_Local::Versement_ModifierClick()
{
    // The right is tested here as well as on the button, because the method is public and can be
    // called without it.
    if (!Data1->Versement_Modifier || Versement_Client.isEmpty() || !G_Versement->hasCurrentRow())
        return;
    Versement_Client.edit();
    saisir();
}

void TF_Versement_Client_Local::Versement_SupprimerClick()
{
    if (!Data1->Versement_Supprimer || Versement_Client.isEmpty() || !G_Versement->hasCurrentRow())
        return;
    // The question comes after the checks, so the user is asked only when there is a row to delete
    // and the right to do it.
    if (!Messages::confirmDeletion(true))
        return;
    Versement_Client.remove();
    calculer();
}

// Lets the user pick a report model, then prints it with the remittances and the client.
// Cancelling the choice, or accepting it without a path, prints nothing.
void TF_Versement_Client_Local::ImprimerClick()
{
    TF_Appel_Rapport choix(this);
    if (tulm::widgets::ModalRunner::run(choix) != QDialog::Accepted || choix.cheminChoisi().isEmpty())
        return;
    tulm::report::ReportDataRegistry donnees;
    donnees.add(tulm::report::ReportDataset::fromDataset(u"B_Versement_Client"_s, Versement_Client));
    // Client holds the whole client list, so the report is limited to the current row, the client
    // whose remittances are printed.
    donnees.add(tulm::report::ReportDataset::fromDataset(u"B_Client"_s, Client, tulm::report::RowRange::CurrentRow));
    tulm::casework::imprimerChemin(this, choix.cheminChoisi(), std::move(donnees));
}
