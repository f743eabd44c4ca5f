/*
 * Shows the debtors as a list and a tabbed record, and keeps what the user may do in step with the
 * current row. appliquerRegle() follows that row, computes a rule from its code, closed state and
 * owner, and keeps it in m_regle; droit() then answers the command bar and the page buttons from
 * it, or from Data1 for a right without a rule. showEvent() fills the pick lists, opens the
 * debtors, then the detail datasets, and follows a search or reminder left in Data1. done() closes
 * the details before the debtors.
 */
#include "casework/U_Debiteur.h"

#include "casework/DebiteurStore.h"
#include "casework/FormesCommunes.h"
#include "casework/ProcedureStore.h"
#include "casework/U_Client_Documents.h"
#include "casework/U_Importer_Excel_Debiteur.h"
#include "core/U_Data1.h"
#include "core/U_PRINCIPAL.h"
#include "widgets/DataGrid.h"
#include "widgets/Application.h"
#include "widgets/Messages.h"
#include "widgets/ModalRunner.h"

#include <QAction>
#include <QCheckBox>
#include <QShowEvent>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using tulm::casework::RegleDebiteur;
using tulm::db::Dataset;
using tulm::widgets::CommandSpec;
using tulm::widgets::DataGrid;
using tulm::widgets::Messages;
using tulm::widgets::RowStyle;
using tulm::widgets::Summary;

TF_Debiteur* F_Debiteur = nullptr;

namespace {

// Replaces the entries while keeping the text that was selected. Signals are blocked so that the
// refill is not taken for a pick by the user. If "B" was selected and the new list is A, B, the
// index becomes 1; if B is gone, findText() gives -1 and nothing is selected.
void remplir(QComboBox* combo, const QStringList& items)
{
    const QSignalBlocker block(combo);
    const QString texte = combo->currentText();
    combo->clear();
    combo->addItems(items);
    combo->setCurrentIndex(combo->findText(texte));
}

} // namespace

// --- construction -----------------------------------------------------------------------

TF_Debiteur::TF_Debiteur(QWidget* owner)
    : RecordForm(owner, Data1->Debiteur),
      Debiteur_Paiement(Data1->Debiteur_Paiement),
      Debiteur_Echeance(Data1->Debiteur_Echeance)
{
    setObjectName(u"F_Debiteur"_s);
    setWindowTitle(u"F_Debiteur"_s);
    setPageCaptions(u"Liste des Debiteurs"_s, u"Debiteur"_s);
    setTabsAtBottom(true);
    // Renamed before the rights are set: the droitSelonRegle() calls below refer to the commands
    // by their new names.
    renameCommand(u"Ajoutter"_s, u"Debiteur_Ajoutter"_s);
    renameCommand(u"Modifier"_s, u"Debiteur_Modifier"_s);
    renameCommand(u"Supprimer"_s, u"Debiteur_Supprimer"_s);
    renameCommand(u"Fermer"_s, u"Quitter"_s);
    droitSelonRegle(u"Debiteur_Ajoutter"_s, &RegleDebiteur::ajouter);
    droitSelonRegle(u"Debiteur_Modifier"_s, &RegleDebiteur::modifier);
    droitSelonRegle(u"Debiteur_Supprimer"_s, &RegleDebiteur::supprimer);
    setWindowState(windowState() | Qt::WindowMaximized);
    resize(1100, 720);

    construireBandes();
    construireListe();
    // The record page's tabs, in the order of the Onglet indexes.
    construireGeneral();
    construireAutresOnglets();
    construireFrais();
    construireProcedures();
    construireVersement();
    construireOngletsSuivants();
    construireCommandes();
    // Runs after the commands are built, because commande() collects in this list the names of
    // those given no action.
    for (const QString& nom : std::as_const(m_prochaineVersion))
        command(nom)->setToolTip(TF_PRINCIPAL::ProchaineVersion);
    // Rights are asked by name through droit(), so a member of the rule and a flag of Data1 are
    // answered in the same way.
    setRights([this](const QString& right) { return droit(right); });

    setRequired({u"Societe"_s, u"Nom"_s, u"Prenom"_s, u"adresse"_s, u"tel1"_s});
    setFirstField(u"Societe"_s);
    onNoteFocus([](bool focused) { Data1->edit_observation = focused; });

    installerReglesVersement();
    // This signal covers the whole application: posterEnQuittant() also hears of focus moves in
    // other windows for as long as this form exists.
    connect(qApp, &QApplication::focusChanged, this, &TF_Debiteur::posterEnQuittant);
    // The rule follows the current debtor and each change of its values.
    Data1->Debiteur.followCurrentRow(this, [this] { tulm::widgets::runGuarded([this] { appliquerRegle(); }); });
}

TF_Debiteur::~TF_Debiteur()
{
    // Focus moves while the children go: the grids must not be posted then.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void TF_Debiteur::construireBandes()
{
    // The window's title and the two strips of the client and the debtor.
    auto* entete = new QWidget(this);
    auto* enteteLayout = new QVBoxLayout(entete);
    enteteLayout->setContentsMargins(0, 0, 0, 0);
    auto* titre = new QLabel(u"Debiteurs"_s);
    titre->setObjectName(u"Titre"_s);
    QFont f = titre->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 4);
    titre->setFont(f);
    enteteLayout->addWidget(titre);
    const auto bande = [&](const QString& nom, Dataset& ds, const QString& libelleNum, const QString& champNum,
                           const QString& libelle) {
        auto* w = new QWidget;
        w->setObjectName(nom);
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(new QLabel(libelleNum));
        auto* num = new QLabel;
        // Strip and field make the object name, for example Bande_Client_Num_Code.
        num->setObjectName(nom + u"_"_s + champNum);
        l->addWidget(num);
        l->addSpacing(20);
        l->addWidget(new QLabel(libelle));
        const QStringList champs{u"Nom"_s, u"Prenom"_s, u"Societe"_s};
        QList<QLabel*> valeurs;
        for (const QString& champ : champs) {
            auto* v = new QLabel;
            v->setObjectName(nom + u"_"_s + champ);
            l->addWidget(v);
            valeurs << v;
        }
        l->addStretch(1);
        // Holds pointers to the labels and a reference to the dataset, so both must be alive when
        // it runs. It is called on row changes and also kept in m_bandes, for showEvent() to run
        // directly. A closed or empty dataset blanks the strip.
        const auto afficher = [&ds, num, valeurs, champNum, champs] {
            const bool ligne = ds.isActive() && !ds.isEmpty();
            num->setText(ligne ? ds.value(champNum).toString() : QString());
            for (int i = 0; i < valeurs.size(); ++i)
                valeurs[i]->setText(ligne ? ds.value(champs[i]).toString() : QString());
        };
        ds.followCurrentRow(w, afficher);
        m_bandes.push_back(afficher);
        return w;
    };
    enteteLayout->addWidget(bande(u"Bande_Client"_s, Data1->Client, u"N° Client"_s, u"Num_Code"_s, u"Client"_s));
    enteteLayout->addWidget(
        bande(u"Bande_Debiteur"_s, Data1->Debiteur, u"N° Debiteur"_s, u"Num_Code_Debiteur"_s, u"Debiteur"_s));
    // Index 1 puts the title and strips right after the first item of the form's own layout.
    if (auto* box = qobject_cast<QVBoxLayout*>(layout()))
        box->insertWidget(1, entete);
}

void TF_Debiteur::construireListe()
{
    grid()->setColumns({{u"Num_Debiteur"_s, u"N° Debiteur"_s},
                        {u"n_compte_ccp"_s, u"Compte ccp"_s},
                        {u"Num_Code_Debiteur"_s, u"Code"_s},
                        {u"Nom"_s, u"Nom"_s},
                        {u"Prenom"_s, u"Prenom"_s},
                        {u"Societe"_s, u"Societe"_s},
                        {u"utilisateur"_s, u"utilisateur"_s},
                        {u"Cloture"_s, u"Cloture"_s}});
    grid()->setReadOnly(true);
    grid()->setFooter(u"Num_Debiteur"_s, Summary::Count);
    grid()->setFindPanelVisible(true);
    Dataset& d = Data1->Debiteur;
    // Field positions are looked up once, so that the style function does not search by name for
    // each row.
    const int cloture = d.fieldIndex(u"Cloture");
    const int agent = d.fieldIndex(u"utilisateur");
    grid()->setRowStyle([cloture, agent](const tulm::db::RowView& row) {
        RowStyle s;
        // Closed is tested first: a closed file of the current user gets the closed colour and is
        // not bold.
        if (row.value(cloture).toBool()) {
            s.background = QColor(255, 223, 223);
        } else if (row.value(agent).toString() == Data1->currentUser()) {
            s.background = QColor(255, 255, 191);
            s.bold = true;
        }
        return s;
    });
}

void TF_Debiteur::construireCommandes()
{
    // The action reads MenuRecherche only when it runs, so the command can be added before the
    // menu exists; the menu in turn needs the command's widget as its parent.
    auto* menu = addCommand(u"Recherche"_s, u"Menu"_s, [this] { MenuRecherche->popup(QCursor::pos()); });
    MenuRecherche = new QMenu(menu);
    MenuRecherche->setObjectName(u"MenuRecherche"_s);
    Importer_Excel = MenuRecherche->addAction(u"Importer des débiteurs depuis Excel..."_s);
    Importer_Excel->setObjectName(u"Importer_Excel"_s);
    Imprimer = MenuRecherche->addAction(u"Imprimer"_s);
    Imprimer->setObjectName(u"Imprimer"_s);
    Importer_Excel->setEnabled(Data1->Debiteur_Importer_Excel);
    connect(Importer_Excel, &QAction::triggered, this, [this] {
        TF_Importer_Excel_Debiteur fenetre(this);
        tulm::widgets::ModalRunner::run(fenetre);
    });
    connect(Imprimer, &QAction::triggered, this, [this] { tulm::widgets::runGuarded([this] { ImprimerClick(); }); });

    // A confirmed debtor's "Confirmer" stays disabled, whatever the bar does.
    addCommand(commande(u"Debiteur_Confirmer"_s, u"Confirmer"_s, &TF_Debiteur::Debiteur_ConfirmerClick,
                        &RegleDebiteur::confirmer, [this] { return m_regle.confirmerActif; }));
    addCommand(commande(u"Imprimer_Contrat"_s, u"Contrat"_s, &TF_Debiteur::Imprimer_ContratClick,
                        &RegleDebiteur::contrat));
    addCommand(commande(u"Debiteur_Documents"_s, u"Documents"_s, &TF_Debiteur::Debiteur_DocumentsClick,
                        &RegleDebiteur::documents));
}

// Gives the folder as path parts: the base, "Debiteur", then name, first name and code joined by
// underscores, so X, Y and 12 give "X_Y_12". The values are those of the current row, so changing
// one of them changes the folder pointed to. Without a current debtor the list is empty, and
// Debiteur_DocumentsClick() then does nothing.
QStringList TF_Debiteur::dossierDebiteur() const
{
    const Dataset& d = Data1->Debiteur;
    if (!d.isActive() || d.isEmpty())
        return {};
    // The debtor's folder, named with its code as it is now.
    return {Data1->BASE, u"Debiteur"_s,
            d.value(u"Nom"_s).toString() + u'_' + d.value(u"Prenom"_s).toString() + u'_'
                + d.value(u"Num_Code_Debiteur"_s).toString()};
}

void TF_Debiteur::Debiteur_DocumentsClick()
{
    const QStringList dossier = dossierDebiteur();
    if (!dossier.isEmpty())
        tulm::casework::afficherDocuments(this, dossier);
}

// --- rights and rule --------------------------------------------------------------------------

CommandSpec TF_Debiteur::commande(const QString& name, const QString& caption, void (TF_Debiteur::*action)(),
                                  Regle regle, std::function<bool()> enabledWhen)
{
    // The command's name serves as the key of its rule member and, in the spec returned below, as
    // its right: that is how a question from the bar reaches this entry in droit(). Without a rule
    // the spec carries an empty right.
    if (regle)
        m_droitsRegle.insert(name, regle);
    if (!action)
        m_prochaineVersion << name;
    std::function<void()> run;
    if (action)
        run = [this, action] { (this->*action)(); };
    return CommandSpec{name, caption, std::move(run), regle ? name : QString(), std::move(enabledWhen)};
}

// Ties a command that already exists to a member of the rule, by making the command's own name the
// name of its right.
void TF_Debiteur::droitSelonRegle(const QString& name, Regle regle)
{
    m_droitsRegle.insert(name, regle);
    setCommandRight(name, name);
}

// A name registered with a rule member is answered from m_regle, the rule last applied, and Data1
// is not consulted. Other names are read from Data1, and one it does not know is refused.
bool TF_Debiteur::droit(const QString& right) const
{
    if (const auto it = m_droitsRegle.constFind(right); it != m_droitsRegle.cend())
        return m_regle.*(*it);
    const bool* r = Data1->right(right);
    return r && *r;
}

// Makes a page button that appliquerRegle() shows or hides. That method finds the right through
// the button's object name, so the name must stay the one registered here. The right is asked
// again at the click, before the action runs.
QPushButton* TF_Debiteur::boutonSelonRegle(const QString& name, const QString& caption, void (TF_Debiteur::*action)(),
                                           Regle regle)
{
    auto* b = new QPushButton(caption);
    b->setObjectName(name);
    // In a QDialog push buttons are auto-default, and Enter typed in a field could then press this
    // one.
    b->setAutoDefault(false);
    m_droitsRegle.insert(name, regle);
    m_boutonsPages << b;
    connect(b, &QPushButton::clicked, this, [this, name, action] {
        if (droit(name))
            tulm::widgets::runGuarded([this, action] { (this->*action)(); });
    });
    return b;
}

// Runs on row moves, on value changes and at each show. Without a current debtor the code is empty
// and both flags are false, so the rule is computed for no debtor instead of being kept from the
// previous one.
void TF_Debiteur::appliquerRegle()
{
    Dataset& d = Data1->Debiteur;
    const bool ligne = d.isActive() && !d.isEmpty();
    const QString code = ligne ? d.value(u"Num_Code_Debiteur"_s).toString() : QString();
    const bool cloture = ligne && d.value(u"Cloture"_s).toBool();
    const bool proprietaire =
        ligne && tulm::casework::estProprietaire(Data1->currentUser(), d.value(u"utilisateur"_s).toString());
    const RegleDebiteur r = tulm::casework::regleDebiteur(code, cloture, proprietaire, *Data1);

    // The remaining claim follows the debtor and its total as stored: a
    // total being edited is read once it is posted.
    const QVariantList cle = ligne ? QVariantList{d.value(u"Num_Client"_s), d.value(u"Num_Debiteur"_s),
                                                  d.value(u"Creances_Total"_s)}
                                   : QVariantList{};
    // The key is the client, the debtor and the total, so moving to another debtor or posting a
    // new total refreshes the remaining claim. If a total of 1000 is being changed to 1200, the
    // key already differs, but the refresh waits until the row has left edit.
    if (!d.isEditing() && cle != m_resteCle)
        rafraichirReste();

    // Most calls (a value typed, the stamps of a post) change nothing of the
    // rule: the controls are then left alone, which spares a repaint.
    if (m_regleAppliquee && r == m_regle)
        return;
    // Stored before the controls are updated, because droit(), called below for the page buttons,
    // reads m_regle.
    m_regle = r;
    // Lets the very first call get past the comparison above even when its rule equals the initial
    // m_regle.
    m_regleAppliquee = true;
    // Confirmation and the tabs of a confirmed file.
    QTabWidget* t = recordTabs();
    const auto onglet = [t](int i, bool visible) {
        if (t->isTabVisible(i) != visible)
            t->setTabVisible(i, visible);
    };
    for (int i : {ProcedureAmiable, ProcedureJudiciaires, Avocat, Versement, Cloture})
        onglet(i, r.ongletsConfirmes);
    onglet(FacturationClient, r.ongletFacturation);

    if (QWidget* e = editor(u"Date_Contrat"_s))
        e->setEnabled(r.dateContrat);
    for (QWidget* g : std::as_const(m_groupesIdentite))
        if (g)
            g->setEnabled(r.groupesIdentite);
    Suivie_Par->setEnabled(r.suiviPar);
    Trub->setEnabled(r.trub);
    // A QPointer becomes null when its button is destroyed, so an entry may outlive its button and
    // is then skipped.
    for (const QPointer<QAbstractButton>& b : std::as_const(m_boutonsPages))
        if (b)
            b->setVisible(droit(b->objectName()));
    // Left until m_regle holds the new rule, as the command bar gets its answers from droit().
    refreshCommands();
    G_Debiteur_Paiement->refreshEditability();
    G_ECHENCE->refreshEditability();
}

// Sets what depends on the flags of Data1 alone and not on the current debtor, which is why it
// runs at show time and not with the rule. The two groups are found by object name and skipped
// when absent.
void TF_Debiteur::appliquerDroitsAffichage()
{
    // Show-time rights: the filing-cost settlement and the closing group.
    if (auto* g = findChild<QWidget*>(u"Groupe_Reglement_Frais"_s))
        g->setEnabled(Data1->OBS_FRAIS_DOSSIER);
    Regler1->setEnabled(Data1->Debiteur_Regler);
    Imprimer->setEnabled(Data1->Debiteur_Imprimer);
    if (auto* g = findChild<QWidget*>(u"Groupe_Cloture"_s))
        g->setVisible(Data1->Debiteur_Cloture);
}

// --- show, close --------------------------------------------------------------------------------

void TF_Debiteur::chargerListes()
{
    // Read again at each opening; remplir() keeps a selected text that is still in the new list.
    remplir(Nature_Creance, tulm::casework::DebiteurStore::naturesCreance(Data1->C1));
    remplir(Suivie_Par, tulm::casework::DebiteurStore::utilisateurs(Data1->C1));
    remplir(Trub, tulm::casework::ProcedureStore::listeTrub(Data1->C1));
}

void TF_Debiteur::showEvent(QShowEvent* event)
{
    // The pick lists are filled before the record is bound to them, or the
    // values of the current debtor would find nothing to show.
    if (!event->spontaneous())
        tulm::widgets::runGuarded([this] { chargerListes(); });
    RecordForm::showEvent(event); // opens Data1.Debiteur, list page, first tab
    if (event->spontaneous())
        return;
    tulm::widgets::runGuarded([this] {
        for (const auto& afficher : m_bandes)
            afficher();
        Onglets_Versement->setCurrentIndex(0);
        // The search comes before the details are opened, so that they open on the debtor it
        // found. The reminder comes last, since it looks for its row in those details.
        passationRecherche();
        for (Dataset* ds : {&Data1->Debiteur_P_amiable, &Data1->Debiteur_P_judiciaires, &Data1->Debiteur_Avocat,
                            &Data1->Debiteur_Avocat_judicaires, &Data1->Trub, &Debiteur_Paiement, &Debiteur_Echeance,
                            &Data1->Debiteur_SMS, &Data1->Debiteur_Facture_Client, Debiteur_Message_Admin}) {
            // Read afresh: another window may have left one open.
            if (ds->isActive())
                ds->refresh();
            else
                ds->open();
        }
        appliquerDroitsAffichage();
        appliquerRegle();
        passationRappel();
    });
}

// Uses up a search request left in Data1: the flag drops whether or not the code is found, so the
// next opening does not repeat the search.
void TF_Debiteur::passationRecherche()
{
    if (Data1->Rech_Debiteur)
        Data1->Debiteur.locate(u"Num_Code_Debiteur"_s, Data1->Num_Debiteur_Rech);
    Data1->Rech_Debiteur = false;
}

// Goes to the tab and row of the reminder described in Data1. An empty or unknown kind leaves the
// form on its list page; a row that is not found still leaves its tab showing.
void TF_Debiteur::passationRappel()
{
    const QString genre = Data1->Look_debiteur;
    if (genre.isEmpty())
        return;
    QTabWidget* t = recordTabs();
    const QVariant date = Data1->Look_date_rapel.date();
    const auto montrer = [this, t](int onglet) {
        // Page 1 holds the record and its tabs; the form opens on the list page.
        pages()->setCurrentIndex(1);
        t->setCurrentIndex(onglet);
    };
    if (genre == u"Procedure Amiable"_s) {
        montrer(ProcedureAmiable);
        Data1->Debiteur_P_amiable.locate({u"Procedure1"_s, u"Date_Rappel"_s}, {Data1->Look_procedure, date});
    } else if (genre == u"Procedure judiciaires"_s) {
        montrer(ProcedureJudiciaires);
        Data1->Debiteur_P_judiciaires.locate({u"Procedure1"_s, u"Date_Rappel"_s}, {Data1->Look_procedure, date});
    } else if (genre == u"Echeance"_s) {
        montrer(Versement);
        Onglets_Versement->setCurrentIndex(1);
        Debiteur_Echeance.locate(u"date_ech"_s, date);
    } else if (genre == u"Avocat judiciaires"_s) {
        montrer(Avocat);
        Dataset& a = Data1->Debiteur_Avocat;
        // Tries the assignments one after the other, looking for the step after each move, and
        // stops with the matching lawyer as the current row. If none matches, the last assignment
        // stays current.
        for (bool ok = a.first(); ok && !a.isEmpty(); ok = a.next()) {
            if (Data1->Debiteur_Avocat_judicaires.locate({u"Procedure1"_s, u"Date_Rappel"_s},
                                                         {Data1->Look_procedure, date}))
                break;
            // recNo() is compared as counting from 0: with three assignments the last one is
            // number 2, and the walk ends there.
            if (a.recNo() == a.recordCount() - 1)
                break;
        }
    }
}

// An edit still open in a detail is cancelled before its dataset is closed, so a half-typed row is
// dropped, not posted. Each dataset has its own guarded call, so that an error on one does not
// keep the others open.
void TF_Debiteur::fermerDetails()
{
    for (Dataset* ds : {&Debiteur_Paiement, &Debiteur_Echeance, &Data1->Debiteur_P_amiable,
                        &Data1->Debiteur_P_judiciaires, &Data1->Debiteur_Avocat_judicaires, &Data1->Debiteur_Avocat,
                        &Data1->Trub, &Data1->Debiteur_SMS, &Data1->Debiteur_Facture_Client,
                        Debiteur_Message_Admin}) {
        tulm::widgets::runGuarded([ds] {
            if (ds->isEditing())
                ds->cancel();
            ds->close();
        });
    }
}

// The accept() and reject() of a QDialog both end here, so the cleanup is the same for either
// outcome. The details go first, while the debtors they belong to are still open.
void TF_Debiteur::done(int result)
{
    fermerDetails();
    RecordForm::done(result); // discards an unposted edit and closes Debiteur (its filter goes)
}

// --- validation, confirmation, deletion --------------------------------------------------------

void TF_Debiteur::validateRecord()
{
    Dataset& d = dataset();
    // With a required field missing nothing is posted, and the row stays as it was typed.
    if (!checkRequired())
        return;
    // Only a new row is compared with the stored names: an existing debtor would find itself.
    if (d.state() == Dataset::Insert) {
        // The same name among the debtors of every client is probably the
        // same person typed again: a warning, not a refusal.
        if (tulm::casework::DebiteurStore::nomExiste(Data1->C1, d.value(u"Nom"_s), d.value(u"Prenom"_s)))
            Messages::information(u"Debiteur Existe Vous les vous Ajoutter un Autre"_s);
    }
    if (d.isEditing())
        d.post();
}

// The row is left to Data1; the screen follows when the change of its values triggers
// appliquerRegle().
void TF_Debiteur::Debiteur_ConfirmerClick()
{
    Data1->confirmerDebiteur();
}

void TF_Debiteur::deleteRecord()
{
    Dataset& d = dataset();
    if (!grid()->hasCurrentRow())
        return;
    if (!Messages::confirmDeletion(true))
        return;
    // The whole file goes, or nothing: the row leaves the list through the
    // dataset's own delete inside the same transaction.
    tulm::db::Transaction tr(Data1->C1);
    // The attached records go first, while the current row can still give the client and debtor
    // numbers that select them.
    tulm::casework::DebiteurStore::supprimerPieces(Data1->C1, d.value(u"Num_Client"_s), d.value(u"Num_Debiteur"_s));
    d.remove();
    // Reached only when both deletions have succeeded: an exception from either one skips the
    // commit.
    tr.commit();
}
