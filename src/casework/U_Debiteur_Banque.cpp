/*
 * Runs the window for one client's bank debtors: a list page and a record page over the data
 * module's Debiteur_Banque dataset, plus a dataset of the current debtor's cheques owned by the
 * form. The constructor builds the pages and registers each command with a member of
 * RegleDebiteurBanque. Each move to another debtor recomputes m_regle, from which the commands,
 * the field groups and the cheque grid take what the user may do. Showing the window opens the
 * debtors first and the cheques after them; closing it goes in the reverse order. Building a
 * cheque plan and deleting a debtor touch both tables, so each runs in one transaction.
 */
#include "casework/U_Debiteur_Banque.h"

#include "casework/DebiteurBanqueStore.h"
#include "casework/DebiteurStore.h"
#include "casework/FormesCommunes.h"
#include "casework/ImpressionModele.h"
#include "casework/NoteRiche.h"
#include "casework/RegleDebiteur.h"
#include "casework/U_Client_Documents.h"
#include "casework/U_Nombre_ECH_Banque.h"
#include "core/U_Data1.h"
#include "widgets/Abort.h"
#include "widgets/Application.h"
#include "widgets/DataGrid.h"
#include "widgets/Messages.h"
#include "widgets/ModalRunner.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using tulm::casework::RegleDebiteurBanque;
using tulm::db::Dataset;
using tulm::db::Money;
using tulm::widgets::CommandSpec;
using tulm::widgets::DataGrid;
using tulm::widgets::Messages;
using tulm::widgets::RowStyle;
using tulm::widgets::Summary;

TF_Debiteur_Banque* F_Debiteur_Banque = nullptr;

// The two print commands differ only in which of these template names they hand to imprimer(); the
// text must match the template's name exactly, spaces and underscores included.
const QString TF_Debiteur_Banque::ModeleEcheances = u"ECHEANCE_DEBITEUR_BANQUE"_s;
const QString TF_Debiteur_Banque::ModeleRemise = u"REMISE DE CHEQUE BANQUE"_s;

namespace {

// The cheque columns a user who may edit the bank debtor types in.
const QStringList ColonnesSaisies{u"N_Cheque"_s, u"regler"_s, u"date_Remise"_s, u"Obesrvation"_s};

} // namespace

// --- construction -----------------------------------------------------------------------

TF_Debiteur_Banque::TF_Debiteur_Banque(QWidget* owner)
    : RecordForm(owner, Data1->Debiteur_Banque),
      Debiteur_Banque_Echeance(Data1->C1, u"Debiteur_Banque_Echeance"_s, this)
{
    setObjectName(u"F_Debiteur_Banque"_s);
    setWindowTitle(u"F_Debiteur_Banque"_s);
    setPageCaptions(u"Liste des Debiteurs"_s, u"Debiteur"_s);
    // The standard commands are renamed first, because the rights below are looked up under the
    // new names.
    renameCommand(u"Fermer"_s, u"Quitter"_s);
    renameCommand(u"Ajoutter"_s, u"Debiteur_Ajoutter"_s);
    renameCommand(u"Modifier"_s, u"Debiteur_Modifier"_s);
    renameCommand(u"Supprimer"_s, u"Debiteur_Supprimer"_s);
    // droit() refuses a right that has no entry in m_droitsRegle, so a command given a right
    // without an insert here would stay refused for everyone.
    m_droitsRegle.insert(u"Debiteur_Ajoutter"_s, &RegleDebiteurBanque::ajouter);
    m_droitsRegle.insert(u"Debiteur_Modifier"_s, &RegleDebiteurBanque::modifier);
    m_droitsRegle.insert(u"Debiteur_Supprimer"_s, &RegleDebiteurBanque::supprimer);
    for (const QString& c : {u"Debiteur_Ajoutter"_s, u"Debiteur_Modifier"_s, u"Debiteur_Supprimer"_s})
        setCommandRight(c, c);
    resize(1000, 680);

    // The cheques: keys from the bank debtor, the creator stamped, the
    // reminder a week after the remittance (none without one).
    tulm::core::defineDataset(Debiteur_Banque_Echeance, &Data1->Debiteur_Banque,
                              {u"Num_Client"_s, u"Num_Debiteur_Banque"_s}, u"Num"_s);
    // Runs on every new cheque row. creerPlan() sets just the number, date and amount, and relies
    // on this for the unsettled flag and the user.
    Debiteur_Banque_Echeance.afterInsert([](Dataset& e) {
        e[u"regler"_s] = false;
        e[u"utilisateur"_s] = Data1->currentUser();
    });
    // Recomputed at each post, so moving the remittance date moves the reminder and clearing it
    // empties the reminder. This is why date_Rappel is not among the columns typed in: a typed
    // value would be overwritten. An invalid date is stored as null.
    Debiteur_Banque_Echeance.beforePost([](Dataset& e) {
        const QDate rappel = tulm::casework::dateRappelCheque(e.value(u"date_Remise"_s).toDate());
        e[u"date_Rappel"_s] = rappel.isValid() ? QVariant(rappel) : QVariant();
    });

    construireBandes();
    construireListe();
    construireOnglets();
    construireCheques();
    addCommand(commande(u"Debiteur_Documents"_s, u"Documents"_s, &TF_Debiteur_Banque::Debiteur_DocumentsClick,
                        &RegleDebiteurBanque::documents));
    // The answer is read from m_regle at the time of asking, so whoever changes m_regle must call
    // refreshCommands() for the bar to follow.
    setRights([this](const QString& right) { return droit(right); });

    setRequired({u"Societe"_s, u"Nom"_s, u"Prenom"_s, u"adresse"_s, u"point_vente"_s, u"tel1"_s,
                 u"compte_Bancaire"_s, u"Banque"_s});
    setFirstField(u"Societe"_s);
    onNoteFocus([](bool focused) { Data1->edit_observation = focused; });
    // Registered last: appliquerRegle() uses Suivie_Par, G_ECHENCE and the groups, which exist
    // only once the tabs above are built.
    Data1->Debiteur_Banque.followCurrentRow(this,
                                            [this] { tulm::widgets::runGuarded([this] { appliquerRegle(); }); });
}

TF_Debiteur_Banque::~TF_Debiteur_Banque() = default;

// Builds one strip per dataset with a local helper, and keeps each strip's display function in
// m_bandes so that showEvent() can run it again.
void TF_Debiteur_Banque::construireBandes()
{
    // The current client and the current bank debtor, above the pages.
    auto* entete = new QWidget(this);
    auto* lignes = new QVBoxLayout(entete);
    lignes->setContentsMargins(0, 0, 0, 0);
    const auto bande = [&](const QString& nom, Dataset& ds, const QString& libelle, const QStringList& champs) {
        auto* panneau = new QWidget;
        panneau->setObjectName(nom);
        // The strip only displays: its values are plain labels, and nothing in it writes to the
        // dataset.
        panneau->setEnabled(false);
        auto* l = new QHBoxLayout(panneau);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(new QLabel(libelle));
        QList<QLabel*> valeurs;
        for (const QString& champ : champs) {
            auto* v = new QLabel;
            v->setObjectName(nom + u'_' + champ);
            l->addWidget(v);
            valeurs << v;
        }
        l->addStretch(1);
        // Holds the dataset by reference and the labels by pointer, so the dataset must outlive
        // the strip. A closed or empty dataset blanks the labels instead of leaving the previous
        // record's values.
        const auto afficher = [&ds, valeurs, champs] {
            const bool ligne = ds.isActive() && !ds.isEmpty();
            for (int i = 0; i < valeurs.size(); ++i)
                valeurs[i]->setText(ligne ? ds.value(champs[i]).toString() : QString());
        };
        ds.followCurrentRow(panneau, afficher);
        m_bandes.push_back(afficher);
        lignes->addWidget(panneau);
    };
    const QStringList identite{u"Nom"_s, u"Prenom"_s, u"Societe"_s};
    bande(u"Bande_Client"_s, Data1->Client, u"Client :"_s, QStringList{u"Num_Code"_s} + identite);
    bande(u"Bande_Debiteur"_s, Data1->Debiteur_Banque, u"Debiteur :"_s,
          QStringList{u"Num_Debiteur_Banque"_s} + identite);
    // Position 1 puts the strips after the first item of the form's layout, ahead of what followed
    // it.
    if (auto* box = qobject_cast<QVBoxLayout*>(layout()))
        box->insertWidget(1, entete);
}

void TF_Debiteur_Banque::construireListe()
{
    grid()->setColumns({{u"Num_Debiteur_Banque"_s, u"N° Debiteur"_s},
                        {u"compte_Bancaire"_s, u"compte_Bancaire"_s},
                        {u"Societe"_s, u"Societe"_s},
                        {u"societe_AR"_s, u"societe_AR"_s},
                        {u"utilisateur"_s, u"utilisateur"_s},
                        {u"point_vente"_s, u"point_vente"_s}});
    grid()->setReadOnly(true);
    grid()->setFooter(u"Num_Debiteur_Banque"_s, Summary::Count);
    grid()->setFindPanelVisible(true);
    // Looked up once here, since the style function below runs for each row drawn.
    const int agent = Data1->Debiteur_Banque.fieldIndex(u"utilisateur");
    // Marks the debtors whose utilisateur is exactly the current user, bold on pale yellow. This
    // is display only: rights come from estProprietaire() in appliquerRegle(), so a change to the
    // ownership test has to be made in both places.
    grid()->setRowStyle([agent](const tulm::db::RowView& row) {
        RowStyle s;
        s.background = Qt::white;
        if (row.value(agent).toString() == Data1->currentUser()) {
            s.background = QColor(255, 255, 191);
            s.bold = true;
        }
        return s;
    });
}

// Builds the four identity tabs. Each box of fields that follows the right to modify is added to
// m_groupes, which appliquerRegle() enables or disables as a whole; a field left out of it needs
// its own handling there.
void TF_Debiteur_Banque::construireOnglets()
{
    using tulm::casework::boite;
    using tulm::casework::groupeChamps;
    using tulm::casework::ListeSuggestions;
    using tulm::casework::majuscules;
    // A combo box proposing the values already present in that column of Debiteur_Banque. The
    // field name is captured by value because the list is read through a callback that outlives
    // this call.
    const auto suggestions = [](const QString& champ) {
        return new ListeSuggestions(
            champ, [champ] { return tulm::casework::valeursDistinctes(u"Debiteur_Banque"_s, champ); });
    };

    // "Général"
    auto* general = addTab(u"Général"_s);
    general->field(u"Num_Debiteur_Banque"_s, u"N° Debiteur"_s);
    // Outside m_groupes, so appliquerRegle() never enables it again: the number is the key that
    // the cheques refer to.
    editor(u"Num_Debiteur_Banque"_s)->setEnabled(false);
    Suivie_Par = new QComboBox;
    Suivie_Par->setObjectName(u"Suivie_Par"_s);
    // Links the combo to the utilisateur field, the one that decides ownership. It stays out of
    // m_groupes because reassigning a debtor has its own right, suiviPar.
    Suivie_Par->setProperty("dataField", u"utilisateur"_s);
    general->widget(u"Suivie Par:"_s, Suivie_Par);

    auto* g1 = general->group(QString());
    m_groupes << boite(g1, u"G1"_s);
    g1->field(u"Societe"_s, u"Societe"_s).field(u"adresse"_s, u"Adresse"_s).field(u"Nom"_s, u"Nom"_s);
    g1->field(u"Prenom"_s, u"Prenom"_s);
    Wilaya = suggestions(u"Wilaya"_s);
    g1->widget(u"Wilaya"_s, Wilaya);
    g1->field(u"activite"_s, u"Activité"_s).field(u"region"_s, u"Région"_s);
    point_vente = suggestions(u"point_vente"_s);
    g1->widget(u"point_vente"_s, point_vente);
    for (const QString& champ : {u"Societe"_s, u"adresse"_s, u"Nom"_s, u"Prenom"_s, u"activite"_s, u"region"_s})
        majuscules(editor(champ));
    majuscules(Wilaya);
    majuscules(point_vente);

    auto* arabe = general->group(u"Info Arab"_s);
    m_groupes << boite(arabe, u"G02"_s);
    // Set on the enclosing box so that the labels and editors of the Arabic fields are mirrored
    // together.
    arabe->parentWidget()->setLayoutDirection(Qt::RightToLeft);
    arabe->field(u"societe_AR"_s, u"المؤسسة"_s);
    Wilaya_AR = suggestions(u"Wilaya_AR"_s);
    Wilaya_AR->setLayoutDirection(Qt::RightToLeft);
    arabe->widget(u"الولاية"_s, Wilaya_AR);
    arabe->field(u"Nom_AR"_s, u"الاسم"_s).field(u"Prenom_AR"_s, u"اللقب"_s).field(u"Adresse_AR"_s, u"العنوان"_s);

    // "Plus d'info"
    auto* plus = addTab(u"Plus d'info"_s);
    m_groupes << groupeChamps(plus, u"Info Fiscal"_s, u"G3"_s, tulm::casework::champsFiscaux())
              << groupeChamps(plus, u"Info"_s, u"G4"_s,
                              {{u"n_compte_ccp"_s, u"N° compte_ccp"_s},
                               {u"compte_Bancaire"_s, u"compte_Bancaire"_s},
                               {u"cle_ccp"_s, u"cle_ccp"_s},
                               {u"Banque"_s, u"Banque"_s}});
    majuscules(editor(u"Banque"_s));

    // "Contact"
    auto* contact = addTab(u"Contact"_s);
    m_groupes << groupeChamps(contact, u"Contact"_s, u"G5"_s,
                              {{u"tel1"_s, u"Tel1"_s},
                               {u"tel2"_s, u"Tel2"_s},
                               {u"fax"_s, u"Fax"_s},
                               {u"email"_s, u"Email"_s},
                               {u"mobile"_s, u"Mobile"_s}});
    auto* contrat = contact->group(u"Contrat"_s);
    m_groupes << boite(contrat, u"G6"_s);
    contrat->field(u"Date_Contrat"_s, u"Date D'Achat"_s);

    // "Observation"
    addTab(u"Observation"_s)->field(u"Observation"_s, QString());
    // The note has no box around it, so the editor itself is named and put among the groups.
    editor(u"Observation"_s)->setObjectName(u"G9"_s);
    m_groupes << editor(u"Observation"_s);
}

// Builds the payments tab: the purchase amount, and the cheque grid with its commands. Cheque rows
// are created by creerPlan() and not typed in; the grid edits just the columns of ColonnesSaisies.
void TF_Debiteur_Banque::construireCheques()
{
    auto* versement = addTab(u"Versement"_s);
    // The purchase amount: only the plan writes it.
    versement->field(u"Montant"_s, u"Montant d'Achat "_s);
    // Not in m_groupes either, so it stays disabled whatever the rule says.
    editor(u"Montant"_s)->setEnabled(false);
    Onglets_Versement = new QTabWidget;
    Onglets_Versement->setObjectName(u"Onglets_Versement"_s);
    versement->widget(Onglets_Versement);

    Dataset& e = Debiteur_Banque_Echeance;
    // The four columns declared without the trailing true are exactly those of ColonnesSaisies.
    // Keep the two lists in step when a column becomes editable or stops being so.
    const tulm::widgets::DetailTab cheques =
        addDetailTab(Onglets_Versement, u"échéances"_s, e, u"G_ECHENCE"_s)
            .column(u"Num"_s, u"N°"_s, 0, {}, true)
            .column(u"date_ech"_s, u"date_ech"_s, 0, {}, true)
            .column(u"N_Cheque"_s, u"N_Cheque"_s)
            .column(u"Somme"_s, u"Somme"_s, 0, {}, true)
            .column(u"regler"_s, u"Regler"_s)
            .column(u"date_Remise"_s, u"date_Remise"_s)
            .column(u"date_Rappel"_s, u"date_Rappel"_s, 0, {}, true)
            .column(u"Obesrvation"_s, u"Obesrvation"_s)
            .column(u"utilisateur"_s, u"utilisateur"_s, 0, {}, true)
            .count(u"Num"_s)
            .sum(u"Somme"_s)
            .command(commande(u"Debiteur_Echeances_Cree"_s, u"Créé"_s,
                              &TF_Debiteur_Banque::Debiteur_Echeances_CreeClick, &RegleDebiteurBanque::echeancesCree))
            .command(commande(u"Debiteur_Echeances_Ajoutter"_s, u"Ajouter"_s, nullptr,
                              &RegleDebiteurBanque::echeancesAjouter))
            .command(commande(u"Imprimer_Paiement_Echence"_s, u"Imprimer Remise Cheque"_s,
                              &TF_Debiteur_Banque::Imprimer_Paiement_EchenceClick,
                              &RegleDebiteurBanque::imprimerRemise))
            .command(commande(u"Imprimer_Echence"_s, u"Imprimer"_s, &TF_Debiteur_Banque::Imprimer_EchenceClick,
                              &RegleDebiteurBanque::imprimer));
    G_ECHENCE = cheques;

    G_ECHENCE->setEnterMovesToNextCell(true);
    // The row number is ignored: whoever may modify the debtor may edit these columns on any
    // cheque, settled or not. The answer depends on m_regle, hence the refreshEditability() in
    // appliquerRegle().
    G_ECHENCE->setCellEditable(
        [this](int, const QString& field) { return m_regle.modifier && ColonnesSaisies.contains(field); });
    // A tick does not wait for the user to leave the row: reglerCheque() posts it at once.
    G_ECHENCE->setEditHandler(u"regler"_s, [this](int, const QVariant& value) { reglerCheque(value.toBool()); });
    // The cheque's note is rich text.
    tulm::casework::DelegueNoteRiche::installer(G_ECHENCE, u"Obesrvation"_s);
}

// Uses the command's name as its right too, and records which member of the rule answers for it. A
// null action leaves the spec without a function to run.
CommandSpec TF_Debiteur_Banque::commande(const QString& name, const QString& caption,
                                         void (TF_Debiteur_Banque::*action)(), Regle regle)
{
    m_droitsRegle.insert(name, regle);
    std::function<void()> run;
    if (action)
        run = [this, action] { (this->*action)(); };
    return CommandSpec{name, caption, std::move(run), name, {}};
}

// Turns a right's name into a member of the current rule: "Debiteur_Documents" was registered with
// &RegleDebiteurBanque::documents, so the result is m_regle.documents. An unknown name gives
// false.
bool TF_Debiteur_Banque::droit(const QString& right) const
{
    const auto it = m_droitsRegle.constFind(right);
    return it != m_droitsRegle.cend() && m_regle.*(*it);
}

// --- ownership --------------------------------------------------------------------------------

void TF_Debiteur_Banque::appliquerRegle()
{
    Dataset& d = Data1->Debiteur_Banque;
    // With no debtor the user counts as owner of nothing, and the rule is still computed, so the
    // commands are refreshed on an empty list too.
    const bool ligne = d.isActive() && !d.isEmpty();
    const bool proprietaire =
        ligne && tulm::casework::estProprietaire(Data1->currentUser(), d.value(u"utilisateur"_s).toString());
    m_regle = tulm::casework::regleDebiteurBanque(proprietaire, *Data1);
    for (QWidget* g : std::as_const(m_groupes))
        if (g)
            g->setEnabled(m_regle.modifier);
    Suivie_Par->setEnabled(m_regle.suiviPar);
    // The date's box G6 is also in m_groupes, and Qt keeps a child disabled while its parent is.
    // The date can therefore be edited only when both modifier and dateAchat hold.
    if (QWidget* date = editor(u"Date_Contrat"_s))
        date->setEnabled(m_regle.dateAchat);
    // Must come after m_regle is assigned: both refreshes ask again for answers that are read from
    // it.
    refreshCommands();
    G_ECHENCE->refreshEditability();
}

// --- show, close --------------------------------------------------------------------------------

void TF_Debiteur_Banque::showEvent(QShowEvent* event)
{
    // A spontaneous event comes from the window system, for instance when a minimised window is
    // restored. Reloading then would disturb the user's work, so only a show asked for by the
    // program counts.
    if (!event->spontaneous()) {
        tulm::widgets::runGuarded([this] {
            // The users are listed before the base class opens the record, so that its utilisateur
            // is already among the items when shown. Signals are blocked because clear() and
            // addItems() change the current text, which must not pass for a choice by the user.
            const QSignalBlocker block(Suivie_Par);
            Suivie_Par->clear();
            Suivie_Par->addItems(tulm::casework::DebiteurStore::utilisateurs(Data1->C1));
        });
    }
    RecordForm::showEvent(event); // opens Debiteur_Banque, list page, first tab
    if (event->spontaneous())
        return;
    tulm::widgets::runGuarded([this] {
        Onglets_Versement->setCurrentIndex(0);
        // Done after the base class has opened Debiteur_Banque, since the cheques take their keys
        // from its current row.
        if (Debiteur_Banque_Echeance.isActive())
            Debiteur_Banque_Echeance.refresh();
        else
            Debiteur_Banque_Echeance.open();
        for (const auto& afficher : m_bandes)
            afficher();
        appliquerRegle();
        // Last, because it searches datasets that must be open by now, and the page it selects
        // would otherwise be replaced by the list page.
        passationRecherche();
    });
}

// When another window asked for a given cheque, goes straight to its debtor and row. Without a
// request, or when the debtor is not found, the window stays on the list page.
void TF_Debiteur_Banque::passationRecherche()
{
    // The hand-over fields are the caller's: read, left as they are.
    if (!Data1->Rech_Debiteur_Banque)
        return;
    Dataset& d = Data1->Debiteur_Banque;
    bool ok = false;
    // Empty or non-numeric text such as "12a" leaves ok false, and the search is dropped instead
    // of looking for debtor 0.
    const qlonglong num = Data1->Num_Debiteur_Banque_Rech.trimmed().toLongLong(&ok);
    if (!ok || !d.locate(u"Num_Debiteur_Banque"_s, num))
        return;
    pages()->setCurrentIndex(1);
    recordTabs()->setCurrentIndex(Versement);
    Onglets_Versement->setCurrentIndex(0);
    // Searched after the debtor, because the cheque dataset holds the cheques of the current
    // debtor. An unknown cheque number is not reported: the debtor's tab is shown all the same.
    Debiteur_Banque_Echeance.locate(u"N_Cheque"_s, Data1->N_Cheque1);
}

void TF_Debiteur_Banque::done(int result)
{
    // Cheques are closed before the base class closes the debtors they depend on. A half-typed
    // cheque row is cancelled, not posted.
    tulm::widgets::runGuarded([this] {
        if (Debiteur_Banque_Echeance.isEditing())
            Debiteur_Banque_Echeance.cancel();
        Debiteur_Banque_Echeance.close();
    });
    RecordForm::done(result); // discards an unposted edit and closes Debiteur_Banque
}

// --- validation, deletion ---------------------------------------------------------------------

void TF_Debiteur_Banque::validateRecord()
{
    Dataset& d = dataset();
    // When a required field is missing, nothing is posted and the record stays in edit.
    if (!checkRequired())
        return;
    // Just a notice: the post below goes ahead, so two debtors may share an account. It is asked
    // only for a new record and before the post, while the record itself is not yet in the table
    // to be found.
    if (d.state() == Dataset::Insert
        && tulm::casework::DebiteurBanqueStore::compteExiste(Data1->C1, d.value(u"compte_Bancaire"_s)))
        Messages::information(u"Debiteur Existe Vous les vous Ajoutter un Autre"_s);
    if (d.isEditing())
        d.post();
}

void TF_Debiteur_Banque::deleteRecord()
{
    Dataset& d = dataset();
    if (!grid()->hasCurrentRow() || !Messages::confirmDeletion(true))
        return;
    // Its cheques go with it: a later bank debtor could take its number.
    tulm::db::Transaction tr(Data1->C1);
    // Keys are read while the debtor is still the current row; after remove() they would belong to
    // another one. If either deletion throws, commit() is not reached and neither is kept.
    tulm::casework::DebiteurBanqueStore::supprimerCheques(Data1->C1, d.value(u"Num_Client"_s),
                                                          d.value(u"Num_Debiteur_Banque"_s));
    d.remove();
    tr.commit();
}

// --- documents --------------------------------------------------------------------------------

void TF_Debiteur_Banque::Debiteur_DocumentsClick()
{
    Dataset& d = Data1->Debiteur_Banque;
    if (!d.isActive() || d.isEmpty())
        return;
    // For example Nom "A", Prenom "B", account "001" and number 7 give "A_B_001_7"; an empty
    // Prenom gives "A__001_7". The name is built from current values, so changing one of these
    // fields makes the command open another folder.
    const QString dossier = QStringList{d.value(u"Nom"_s).toString(), d.value(u"Prenom"_s).toString(),
                                        d.value(u"compte_Bancaire"_s).toString(),
                                        d.value(u"Num_Debiteur_Banque"_s).toString()}
                                .join(u'_');
    tulm::casework::afficherDocuments(this, {Data1->BASE, u"Debiteur_BANQUE"_s, dossier});
}

// --- cheques ------------------------------------------------------------------------------------

void TF_Debiteur_Banque::reglerCheque(bool regler)
{
    Dataset& e = Debiteur_Banque_Echeance;
    // Checks the right again, so the method holds even when it is not reached through an editable
    // cell.
    if (e.isEmpty() || !m_regle.modifier)
        return;
    // If the row is already in edit, its other pending changes are posted together with the tick.
    if (!e.isEditing())
        e.edit();
    e[u"regler"_s] = regler;
    // A refused post must not leave the row in edit with a tick the database does not have; the
    // error is passed on after the cancel.
    try {
        e.post();
    } catch (...) {
        e.cancel();
        throw;
    }
}

// Asks for the total and the number of cheques, then has creerPlan() replace the whole plan. The
// checks here use the rows already loaded; creerPlan() asks the database again before changing
// anything.
void TF_Debiteur_Banque::Debiteur_Echeances_CreeClick()
{
    Dataset& d = Data1->Debiteur_Banque;
    Dataset& e = Debiteur_Banque_Echeance;
    if (!e.isActive() || d.isEmpty())
        return;
    // A plan with a settled cheque is never rebuilt.
    const int regler = e.fieldIndex(u"regler");
    for (int row = 0; row < e.recordCount(); ++row)
        if (e.value(row, regler).toBool())
            return;

    TF_Nombre_ECH_Banque dialogue(this);
    // Proposes the size of the present plan, or 0 when there is none.
    dialogue.setNombre(e.recordCount());
    // One month after the purchase: 15 March gives 15 April, and 31 January gives the last day of
    // February. The date is not read back from the dialog; creerPlan() starts from Date_Contrat
    // itself.
    dialogue.setDateDebut(d.value(u"Date_Contrat"_s).toDate().addMonths(1));
    if (tulm::widgets::ModalRunner::run(dialogue) != QDialog::Accepted)
        return;
    // The dialog refuses (and says) a missing total or a wrong number.
    const std::optional<Money> total = dialogue.total();
    const std::optional<int> n = dialogue.nombre();
    if (!total || !n)
        return;
    creerPlan(*total, *n);
}

// Replaces the debtor's cheques by n new ones for the given total and stores that total in
// Montant. Everything that can be refused without the database is checked first, before the
// transaction begins.
void TF_Debiteur_Banque::creerPlan(Money total, int n)
{
    Dataset& d = Data1->Debiteur_Banque;
    Dataset& e = Debiteur_Banque_Echeance;
    // A debtor without a number has not been stored yet, so its cheques would have no key to
    // attach to.
    if (d.isEmpty() || d.value(u"Num_Debiteur_Banque"_s).isNull()) {
        Messages::warning(u"Enregistrez d'abord le debiteur."_s);
        return;
    }
    const QDate achat = d.value(u"Date_Contrat"_s).toDate();
    const QList<tulm::casework::ChequePrevu> plan = tulm::casework::planCheques(total, n, achat);
    // An empty plan is reported as a missing purchase date, the date from which planCheques()
    // works.
    if (plan.isEmpty()) {
        Messages::warning(u"Saisissez la date d'achat du debiteur."_s);
        return;
    }
    // Copied now, so that the check and the deletion below use the same keys whatever happens to
    // the current row.
    const QVariant client = d.value(u"Num_Client"_s);
    const QVariant numero = d.value(u"Num_Debiteur_Banque"_s);
    // The old plan goes, the new one comes and the total is stored, or
    // nothing changes; a cheque settled meanwhile elsewhere keeps the plan.
    try {
        tulm::db::Transaction tr(Data1->C1);
        // Abort leaves through the handler below like any other failure, so the datasets are
        // restored in that case too.
        if (tulm::casework::DebiteurBanqueStore::chequeRegle(Data1->C1, client, numero))
            throw tulm::widgets::Abort{};
        tulm::casework::DebiteurBanqueStore::supprimerCheques(Data1->C1, client, numero);
        // The deletion went directly to the database; the dataset must drop the old rows before
        // the new ones are appended.
        e.refresh();
        // Each append() and post() also runs the handlers set in the constructor: the cheques
        // start unsettled, and without a remittance date they have no reminder.
        for (const tulm::casework::ChequePrevu& c : plan) {
            e.append();
            e[u"Num"_s] = c.Num;
            e[u"date_ech"_s] = c.date_ech;
            e[u"Somme"_s] = c.Somme;
            e.post();
        }
        // If the debtor was already being edited, its pending changes are posted along with the
        // amount.
        if (!d.isEditing())
            d.edit();
        d[u"Montant"_s] = total;
        d.post();
        tr.commit();
    } catch (...) {
        // The transaction object is destroyed before this handler runs, so its work is already
        // undone here. Open edits are cancelled first, then both datasets are read again to show
        // the stored state instead of the abandoned plan.
        if (e.isEditing())
            e.cancel();
        if (d.isEditing())
            d.cancel();
        e.refresh(); // what the database kept
        d.refreshRow();
        // Rethrown so that the caller's guard deals with it; the move to the first cheque below is
        // then skipped.
        throw;
    }
    e.first();
}

// --- prints -------------------------------------------------------------------------------------

void TF_Debiteur_Banque::imprimer(const QString& modele)
{
    Dataset& d = Data1->Debiteur_Banque;
    if (d.isEmpty())
        return;
    // The template finds its data under the names given here, so renaming one means changing the
    // templates too. The debtor and the client are limited to their current row, while the cheques
    // are passed without that limit, giving the whole plan.
    tulm::report::ReportDataRegistry donnees;
    donnees.add(tulm::report::ReportDataset::fromDataset(u"B_Debiteur_Banque"_s, d,
                                                         tulm::report::RowRange::CurrentRow));
    donnees.add(tulm::report::ReportDataset::fromDataset(u"B_Debiteur_Banque_Echeance"_s, Debiteur_Banque_Echeance));
    donnees.add(tulm::report::ReportDataset::fromDataset(u"B_Client"_s, Data1->Client,
                                                         tulm::report::RowRange::CurrentRow));
    // The registry is moved, so donnees must not be used after this call.
    tulm::casework::imprimerModele(this, modele, std::move(donnees));
}

void TF_Debiteur_Banque::Imprimer_EchenceClick()
{
    imprimer(ModeleEcheances);
}

void TF_Debiteur_Banque::Imprimer_Paiement_EchenceClick()
{
    // Prints from the same data as the schedule, with all the debtor's cheques and not just the
    // selected one; the template alone makes the difference.
    imprimer(ModeleRemise);
}
