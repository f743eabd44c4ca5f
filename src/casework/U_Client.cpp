/*
 * Runs the client register: a list page and tabbed record pages built over the data module's
 * Client dataset, with texts, black-list credits, debtors, documents and printing reached from the
 * current client. The constructor only builds widgets and commands; showEvent then opens the
 * detail datasets, fills the prospector list and applies the rights, and done closes those
 * datasets again. Most state is shared through Data1, so the current Client row is what the
 * commands act on. Credits and the client's points move together through crediterPoints, which is
 * why credit commands are refused while the client row is being edited. On closing, the current
 * client is left in Data1 as the beneficiary.
 */
#include "casework/U_Client.h"

#include "casework/FormesCommunes.h"
#include "sms/EnvoiSMS.h"
#include "sms/U_Charger_Message.h"
#include "casework/U_Client_Documents.h"
#include "casework/U_Cree_Client_Paiement_Liste_Noir.h"
#include "casework/U_Debiteur.h"
#include "casework/U_Debiteur_Banque.h"
#include "core/U_PRINCIPAL.h"
#include "core/U_Appel_Rapport.h"
#include "core/U_Data1.h"
#include "db/Connection.h"
#include "db/Money.h"
#include "report/ReportData.h"
#include "report/ReportLayout.h"
#include "report/ReportPreview.h"
#include "report/ReportTemplate.h"
#include "widgets/Abort.h"
#include "widgets/Application.h"
#include "widgets/DataGrid.h"
#include "widgets/Messages.h"
#include "widgets/ModalRunner.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using tulm::db::Dataset;
using tulm::db::Money;
using tulm::widgets::DataGrid;
using tulm::widgets::DetailTab;
using tulm::widgets::Messages;
using tulm::widgets::ModalRunner;
using tulm::widgets::Summary;
using namespace tulm::casework;

TF_Client* F_Client = nullptr;

namespace {

// The layout of a detail tab's page: its command row, then its grid.
QVBoxLayout* pageLayout(const DetailTab& tab)
{
    // The cast is unchecked, so it holds only as long as a detail tab's page is laid out with a
    // QVBoxLayout. The SMS and black-list tabs both rely on it to add their own rows around the
    // grid.
    return static_cast<QVBoxLayout*>(tab.page()->layout());
}

// These two strings are both the captions of the radio buttons and the values stored in Nature.
// afficherNature compares them exactly, so changing a spelling here would leave clients stored
// with the old one showing neither button ticked.
const QString PersonePhysique = u"Persone Physique"_s;
const QString PersoneMoral = u"Persone Moral"_s;

// The current client's folder in the document store, shown in the document
// store window. Nom, Prenom and the code make one level: whatever they hold
// can neither add a level nor climb out of it.
void documentsDuClient(QWidget* owner)
{
    const Dataset& c = Data1->Client;
    // Without a current client the three parts would be empty and the path would name a folder
    // belonging to nobody, so nothing is opened.
    if (!c.isActive() || c.isEmpty())
        return;
    // Nom "ALI", Prenom "OMAR" and code "12" give the last level "ALI_OMAR_12", under "Client" in
    // the BASE folder.
    afficherDocuments(owner, {Data1->BASE, u"Client"_s,
                              c.value(u"Nom"_s).toString() + u'_' + c.value(u"Prenom"_s).toString() + u'_'
                                  + c.value(u"Num_Code"_s).toString()});
}

// Puts the client and its credits back as the database has them after a
// step that failed half-way (its transaction was rolled back).
void relireClient()
{
    Dataset& credits = Data1->Client_Paiement_Liste_Noir;
    Dataset& client = Data1->Client;
    // Both pending edits are given up before the client is read again, so that the refresh does
    // not meet a row still being edited.
    if (credits.isEditing())
        credits.cancel();
    if (client.isEditing())
        client.cancel();
    client.refresh();
}

// The credit row is written (or removed) and the client's points change by
// `points`, in one transaction: both or neither. The points change by an
// increment in the statement, not from the value this window read, so that
// credits given at the same time on two workstations add up; the client row
// is then read again.
void crediterPoints(qint64 points, const std::function<void()>& ecrireCredit)
{
    Dataset& client = Data1->Client;
    // The transaction is local to the try block, so it is already destroyed when the handler runs.
    // relireClient therefore reads the database after the rollback, and the error then goes on to
    // the caller.
    try {
        tulm::db::Transaction tx(Data1->C1);
        // The credit row is written inside the transaction but before the points, so a failure of
        // the statement below also undoes the credit.
        ecrireCredit();
        // With 40 points stored, one workstation adding 5 and another adding 3 end at 48 in either
        // order. A null total counts as 0 through coalesce; otherwise null + 5 would stay null and
        // the credit would be lost.
        tulm::db::Query ajout(Data1->C1, u"update Client set Point_List_Noir = coalesce(Point_List_Noir, 0) + :p "
                                         "where Num_Client = :n"_s);
        ajout.bind(u"p"_s, points, tulm::db::Type::Integer)
            .bind(u"n"_s, client.value(u"Num_Client"_s), tulm::db::Type::Integer)
            .exec();
        // The statement succeeds even when it matches no row, so the count is what reveals a
        // deleted client. Throwing before the commit keeps a credit from being saved without its
        // client.
        if (ajout.sql().numRowsAffected() != 1)
            throw tulm::db::Error(u"Ce client n'existe plus : un autre poste l'a supprimé. Rien n'a été enregistré."_s,
                                  tulm::db::Error::Kind::Conflict);
        tx.commit();
    } catch (...) {
        relireClient();
        throw;
    }
    // Done after the commit and outside the try block: a failure to read the row again must not be
    // handled as a failed credit, which by then is stored.
    client.refreshRow();
}

} // namespace

// --- the register ----------------------------------------------------------------------

TF_Client::TF_Client(QWidget* owner) : RecordForm(owner, Data1->Client)
{
    setObjectName(u"F_Client"_s);
    setWindowTitle(u"Clients"_s);
    setPageCaptions(u"Liste des Clients"_s, u"Client"_s);
    // The standard commands go by the names of their rights.
    nommerCommandes(*this, u"Client"_s);
    resize(900, 640);

    // --- list page
    grid()->setColumns({{u"Num_Client"_s, u"N° Client"_s},
                        {u"Num_Code"_s, u"Code"_s},
                        {u"Societe"_s, u"Societe"_s},
                        {u"societe_AR"_s, u"societe_AR"_s},
                        {u"utilisateur"_s, u"utilisateur"_s}});
    grid()->setFooter(u"Num_Client"_s, Summary::Count);
    grid()->setFindPanelVisible(true);

    // --- "Général"
    auto* general = addTab(u"Général"_s);
    general->field(u"Num_Client"_s, u"N° Client"_s);
    editor(u"Num_Client"_s)->setEnabled(false);
    Prospecteur = new QComboBox;
    Prospecteur->setObjectName(u"Prospecteur"_s);
    // The combo carries its column name as a property. Its items are not set here but by
    // chargerProspecteurs, once the Prospection dataset is open.
    Prospecteur->setProperty("dataField", u"Prospecteur"_s);
    Prospecteur->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    general->widget(u"Prospecteur"_s, Prospecteur);

    auto* identite = general->group(QString());
    // Boxes put in groupesEdition are the ones appliquerDroits enables or disables with
    // Client_Modifier. A new group of editable fields left out of the list would ignore that
    // right.
    groupesEdition << boite(identite, u"Groupe_Identite"_s);
    identite->field(u"Societe"_s, u"Societe"_s)
        .field(u"Nom"_s, u"Nom"_s)
        .field(u"Prenom"_s, u"Prenom"_s)
        .field(u"adresse"_s, u"Adresse"_s);
    wilaya = new ListeSuggestions(u"wilaya"_s, [] { return valeursDistinctes(u"Client"_s, u"wilaya"_s); });
    identite->widget(u"Wilaya"_s, wilaya);
    identite->field(u"activite"_s, u"Activité"_s).field(u"region"_s, u"Région"_s);
    for (const QString& f : {u"Societe"_s, u"Nom"_s, u"Prenom"_s, u"adresse"_s, u"activite"_s, u"region"_s})
        majuscules(editor(f));
    majuscules(wilaya);

    auto* nature = new QWidget;
    nature->setObjectName(u"Nature"_s);
    auto* natureLayout = new QHBoxLayout(nature);
    natureLayout->setContentsMargins(0, 0, 0, 0);
    Persone_Physique = new QRadioButton(PersonePhysique);
    Persone_Physique->setObjectName(u"Persone_Physique"_s);
    Persone_Moral = new QRadioButton(PersoneMoral);
    Persone_Moral->setObjectName(u"Persone_Moral"_s);
    natureLayout->addWidget(Persone_Physique);
    natureLayout->addWidget(Persone_Moral);
    natureLayout->addStretch(1);
    identite->widget(nature);
    // Connected to clicked, not toggled: setChecked emits toggled but not clicked, so
    // afficherNature can tick a button to show a row without putting that row in edit mode.
    connect(Persone_Physique, &QRadioButton::clicked, this, [this] { choisirNature(PersonePhysique); });
    connect(Persone_Moral, &QRadioButton::clicked, this, [this] { choisirNature(PersoneMoral); });
    Data1->Client.followCurrentRow(this, [this] { afficherNature(); });

    auto* arabe = general->group(u"Info Arab"_s);
    groupesEdition << boite(arabe, u"Info_Arab"_s);
    arabe->parentWidget()->setLayoutDirection(Qt::RightToLeft);
    arabe->field(u"societe_AR"_s, u"المؤسسة"_s);
    Wilaya_AR = new ListeSuggestions(u"Wilaya_AR"_s, [] { return valeursDistinctes(u"Client"_s, u"Wilaya_AR"_s); });
    Wilaya_AR->setLayoutDirection(Qt::RightToLeft);
    arabe->widget(u"الولاية"_s, Wilaya_AR);
    arabe->field(u"Nom_AR"_s, u"الاسم"_s).field(u"Prenom_AR"_s, u"اللقب"_s).field(u"Adresse_AR"_s, u"العنوان"_s);

    // --- "Plus d'info"
    auto* plus = addTab(u"Plus d'info"_s);
    groupesEdition << groupeChamps(plus, u"Info Fiscal"_s, u"Info_Fiscal"_s, champsFiscaux())
                   << groupeChamps(plus, u"Info"_s, u"Info"_s,
                                   {{u"n_compte_ccp"_s, u"N° compte_ccp"_s},
                                    {u"cle_ccp"_s, u"cle_ccp"_s},
                                    {u"compte_Bancaire"_s, u"compte_Bancaire"_s}});

    // --- "Contact"
    auto* contactTab = addTab(u"Contact"_s);
    groupesEdition << groupeChamps(contactTab, u"Contact"_s, u"Contact"_s,
                                   {{u"tel1"_s, u"Tel1"_s},
                                    {u"tel2"_s, u"Tel2"_s},
                                    {u"mobile"_s, u"Mobile"_s},
                                    {u"fax"_s, u"Fax"_s},
                                    {u"email"_s, u"Email"_s}});
    auto* contrat = contactTab->group(u"Contrat"_s);
    groupesEdition << boite(contrat, u"Contrat"_s);
    contrat->field(u"Date_Contrat"_s, u"Date de Contrat"_s)
        .field(u"Control"_s, u"  Control"_s)
        .field(u"Acces_Liste_Noir"_s, u" Acces Liste Noir"_s);
    auto* mondataire = contactTab->group(u"Mondataire"_s);
    groupesEdition << boite(mondataire, u"Mondataire"_s);
    mondataire->field(u"Mondataire_Nom"_s, u"Nom"_s)
        .field(u"Mondataire_Prenom"_s, u"Prenom"_s)
        .field(u"Mondataire_Tel"_s, u"Tel"_s)
        .field(u"Mondataie_email"_s, u"Email"_s)
        .field(u"Mondataie_N_CN_PC"_s, u"N° CN/PC"_s);

    // --- "Observation"
    addTab(u"Observation"_s)
        ->field(u"Observation"_s, u"Observation"_s)
        .widget(u"User Name     :"_s, etiquette(u"User_Name"_s, u"Num_Code"_s))
        .field(u"Mot_de_Passe"_s, u"Mot de Passe :"_s);

    // --- "SMS": sending texts comes with the SMS gateway.
    const DetailTab sms = addDetailTab(u"SMS"_s, Data1->Client_SMS, u"G_Client_SMS"_s)
                              .column(u"date_Envoi"_s, u"date_Envoi"_s)
                              .column(u"utilisateur"_s, u"utilisateur"_s)
                              .column(u"Message1"_s, u"Message"_s)
                              .readOnly()
                              .command({u"Model_Message"_s, u"Model_Message"_s,
                                        [this] { tulm::sms::ChargerModele(this, Message); }, {}, {}})
                              .command({u"B_Sens_Message_SMS"_s, u"Send_Message_SMS"_s, [this] {
                                            // The text is read from the box at the moment of
                                            // sending. Message does not exist yet when this
                                            // command is declared, but the lambda reaches it
                                            // through this, and it is created a few lines below,
                                            // before a click is possible.
                                            tulm::sms::EnvoyerSMS(u"Client"_s, Data1->Client, u"tel1"_s,
                                                                  Message->toPlainText(), u"Charger le Mobil de Client"_s);
                                        }, {}, {}});
    G_Client_SMS = sms;
    Message = new QPlainTextEdit;
    Message->setObjectName(u"Message"_s);
    auto* message = new QFormLayout;
    message->addRow(u"Message"_s, Message);
    // Position 0 puts the text box above the command row and the grid; the credit labels of the
    // black-list tab are instead added at the end, below the grid.
    pageLayout(sms)->insertLayout(0, message);

    // --- "Gestion Liste Noir"
    const DetailTab listeNoir =
        addDetailTab(u"Gestion Liste Noir"_s, Data1->Client_Paiement_Liste_Noir, u"G_Paiement_Liste_Noir"_s)
            .column(u"Datep"_s, u"Date"_s)
            .column(u"Mode_reglement"_s, u"Mode_reglement"_s)
            .column(u"Montant"_s, u"Montant"_s)
            .column(u"Point"_s, u"Point"_s)
            .column(u"Observation"_s, u"Observation"_s)
            .count(u"Datep"_s)
            .sum(u"Montant"_s)
            .sum(u"Point"_s)
            .readOnly()
            .command({u"Debiteur_Procedure_judiciaires_Cree"_s, u"Créé"_s,
                      [this] { Debiteur_Procedure_judiciaires_CreeClick(); }, {}, [this] { return peutCrediter(); }})
            .command({u"Debiteur_Procedure_judiciaires_Supprimer"_s, u"Supprimer"_s,
                      [this] { Debiteur_Procedure_judiciaires_SupprimerClick(); }, {},
                      [this] { return peutRetirerCredit(); }});
    G_Paiement_Liste_Noir = listeNoir;
    // The whole tab goes with the right to manage the black list.
    Panel_Liste_Noir = listeNoir.page();
    auto* credit = new QFormLayout;
    credit->addRow(u"Credit En Cours"_s, etiquette(u"Credit_En_Cours"_s, u"Point_List_Noir"_s));
    credit->addRow(u"User Name     :"_s, etiquette(u"User_Name_Liste_Noir"_s, u"Num_Code"_s));
    credit->addRow(u"Mot de Passe :"_s, etiquette(u"Mot_de_Passe_Liste_Noir"_s, u"Mot_de_Passe"_s));
    pageLayout(listeNoir)->addLayout(credit);

    // validateRecord tests the required fields through checkRequired before it looks for a client
    // of the same name.
    setRequired({u"Societe"_s, u"Nom"_s, u"Prenom"_s, u"adresse"_s, u"tel1"_s});
    setFirstField(u"Societe"_s);

    // --- commands
    auto* menu = addCommand(u"Recherche"_s, u"Menu"_s, [this] { MenuRecherche->popup(QCursor::pos()); });
    // The menu takes the command's button as parent and so is deleted with it, which is why the
    // button is made first. The button's lambda reads MenuRecherche only when clicked.
    MenuRecherche = new QMenu(menu);
    MenuRecherche->setObjectName(u"MenuRecherche"_s);
    Imprimer = MenuRecherche->addAction(u"Imprimer"_s);
    Imprimer->setObjectName(u"Imprimer"_s);
    // This action is connected by hand instead of through addCommand, so the guard is put around
    // it here: an exception must not leave a slot called by Qt.
    connect(Imprimer, &QAction::triggered, this, [this] { tulm::widgets::runGuarded([this] { ImprimerClick(); }); });
    addCommand({u"Client_Debiteur"_s, u"Debiteur"_s,
                [this] {
                    // The debtor window lists the current client's debtors.
                    TF_Debiteur debiteurs(this);
                    // The window lives on the stack and the modal run returns only once it is
                    // closed, so it is destroyed when the lambda ends. The bank-debtor command
                    // works the same way.
                    ModalRunner::run(debiteurs);
                },
                u"Client_Debiteur"_s, [this] { return clientCourant(); }});
    addCommand({u"Client_Debiteur_Banque"_s, u"Client_Debiteur_Banque"_s,
                [this] {
                    // The bank-debtor window lists the current client's bank debtors.
                    TF_Debiteur_Banque debiteurs(this);
                    ModalRunner::run(debiteurs);
                },
                u"Client_Debiteur_Banque"_s, [this] { return clientCourant(); }});
    addCommand({u"Client_Documents"_s, u"Documents"_s, [this] { documentsDuClient(this); }, u"Client_Documents"_s,
                [this] { return clientCourant(); }});

    // The memo and the SMS text keep Enter for new lines.
    onNoteFocus([](bool focused) { Data1->edit_observation = focused; });
}

// The commands follow the rights by themselves; the rest of the window's
// rights are applied when it is shown.
void TF_Client::appliquerDroits()
{
    refreshCommands();
    Imprimer->setEnabled(Data1->Client_Imprimer);
    for (QGroupBox* g : std::as_const(groupesEdition))
        if (g)
            g->setEnabled(Data1->Client_Modifier);
    // The memo sits directly on its tab, in none of the groupesEdition boxes, so it has to follow
    // the right on its own.
    editor(u"Observation"_s)->setEnabled(Data1->Client_Modifier);
    // Disabling the page disables its children as well: the grid, the create and delete buttons
    // and the credit labels.
    Panel_Liste_Noir->setEnabled(Data1->Gestion_Liste_Noir);
    // The combo was placed outside the identity box so that choosing the prospector depends on its
    // own right, whatever Client_Modifier says.
    Prospecteur->setEnabled(Data1->Client_Prospecteur);
}

void TF_Client::showEvent(QShowEvent* event)
{
    RecordForm::showEvent(event);
    // A spontaneous show comes from the window system, for instance when a minimised window is
    // restored. The datasets are already open then, and filling the lists again would serve
    // nothing.
    if (event->spontaneous())
        return;
    // The datasets are opened before anything below uses them: chargerProspecteurs counts the rows
    // of Prospection. Their closing is in done.
    Data1->Client_Paiement_Liste_Noir.open();
    Data1->Prospection.open();
    Data1->Client_SMS.open();
    chargerProspecteurs();
    appliquerDroits();
    afficherNature();
}

void TF_Client::chargerProspecteurs()
{
    QStringList noms;
    Dataset& p = Data1->Prospection;
    for (int row = 0; row < p.recordCount(); ++row)
        noms << p.value(row, p.fieldIndex(u"Prospecteur")).toString();
    // Clearing and filling a combo moves its current index. With its signals blocked until the end
    // of the method, that is not mistaken for a choice by the user.
    const QSignalBlocker block(Prospecteur);
    const QVariant actuel = Data1->Client.isActive() ? Data1->Client.value(u"Prospecteur"_s) : QVariant();
    Prospecteur->clear();
    Prospecteur->addItems(noms);
    // Index -1 shows no selection. It is used for a null prospector, and findText also returns it
    // for a name that is no longer in Prospection.
    Prospecteur->setCurrentIndex(actuel.isNull() ? -1 : Prospecteur->findText(actuel.toString()));
}

void TF_Client::afficherNature()
{
    Dataset& c = Data1->Client;
    // With no current client the text is empty, which matches neither caption, so both buttons end
    // up cleared. The same happens for a stored value other than the two known ones.
    const QString nature = c.isActive() && !c.isEmpty() ? c.value(u"Nature"_s).toString() : QString();
    // Exclusive buttons cannot all be cleared while the group is exclusive.
    for (QRadioButton* b : {Persone_Physique, Persone_Moral}) {
        b->setAutoExclusive(false);
        b->setChecked(b->text() == nature);
        b->setAutoExclusive(true);
    }
}

// Writes the clicked nature into the current row, starting an edit if none is under way; the value
// is not saved until the record is validated. The buttons are then set again from the dataset, so
// they show what the row really holds.
void TF_Client::choisirNature(const QString& nature)
{
    Dataset& c = Data1->Client;
    if (!c.isActive())
        return;
    if (!c.isEditing())
        c.edit();
    c[u"Nature"_s] = nature;
    afficherNature();
}

void TF_Client::validateRecord()
{
    if (!checkRequired())
        return;
    Dataset& c = dataset();
    // Only a new client is compared with the others: an existing one being modified would find its
    // own row and always raise the question.
    if (c.state() == Dataset::Insert) {
        // A client of the same name is probably the same client typed again.
        const QString nom = c.value(u"Nom"_s).toString();
        const QString prenom = c.value(u"Prenom"_s).toString();
        const bool existe =
            Data1->C1
                .scalar(u"select count(*) from Client where Nom = :nom and Prenom = :prenom"_s,
                        {{u"nom"_s, nom}, {u"prenom"_s, prenom}})
                .toLongLong()
            > 0;
        // Answering yes goes on to the normal validation and keeps the second client of that name.
        // Answering no drops the new record and moves to the existing one.
        if (existe && !Messages::question(u"Client Existe Vous les vous Ajoutter un Autre"_s)) {
            cancelRecord();
            // The names were copied before cancelRecord, since the row they came from is gone by
            // now.
            c.locate({u"Nom"_s, u"Prenom"_s}, {nom, prenom});
            return;
        }
    }
    RecordForm::validateRecord();
}

// --- black-list access credit ---------------------------------------------------------------

bool TF_Client::clientCourant() const
{
    const Dataset& client = Data1->Client;
    return client.isActive() && !client.isEmpty();
}

// Credits change the client row: not while it is being edited.
bool TF_Client::peutCrediter() const
{
    return clientCourant() && !Data1->Client.isEditing();
}

// Removal needs a current credit row, whose points are to be taken back, and like creation it
// waits until the client row is no longer being edited.
bool TF_Client::peutRetirerCredit() const
{
    const Dataset& credits = Data1->Client_Paiement_Liste_Noir;
    return credits.isActive() && !credits.isEmpty() && !Data1->Client.isEditing();
}

void TF_Client::Debiteur_Procedure_judiciaires_CreeClick()
{
    Dataset& credits = Data1->Client_Paiement_Liste_Noir;
    if (!peutCrediter())
        return;
    // The price of one point is the divisor below: zero cannot divide and a negative price would
    // turn a payment into lost points. It is tested before the append, so that no row has to be
    // cancelled when it fails.
    const Money parPoint = montantConfiguration(u"Montant_Point"_s);
    if (parPoint.isZero() || parPoint.isNegative()) {
        Messages::warning(u"Le montant d'un point (Montant_Point) n'est pas configuré : "
                          "le crédit ne peut pas être converti en points. Aucun crédit n'a été enregistré."_s);
        throw tulm::widgets::Abort{};
    }

    TF_Cree_Client_Paiement_Liste_Noir dialogue(this);
    // The new row exists before the dialogue runs, so a refused dialogue must cancel it; otherwise
    // the credits dataset would stay in insertion.
    credits.append();
    if (ModalRunner::run(dialogue) != QDialog::Accepted) {
        credits.cancel();
        return;
    }
    // Whole points only, the rest of the amount buys nothing.
    const Money montant = credits.value(u"Montant"_s).isNull() ? Money() : credits[u"Montant"_s].toMoney();
    // Both amounts are raw values of the same type, so the unit cancels out and the integer
    // division drops the remainder. An amount of 2500 at 1000 a point gives 2 points, and the
    // remaining 500 gives none.
    const qint64 points = montant.raw() / parPoint.raw();
    // The points are stored with the credit, so a later removal takes back exactly what was given,
    // even if the price of a point has changed in between.
    credits[u"Point"_s] = points;
    crediterPoints(points, [&credits] { credits.post(); });
}

void TF_Client::Debiteur_Procedure_judiciaires_SupprimerClick()
{
    Dataset& credits = Data1->Client_Paiement_Liste_Noir;
    if (!peutRetirerCredit())
        return;
    if (!Messages::confirmDeletion())
        return;
    // Read before the removal, after which the current row is no longer this credit. A credit of 2
    // points passes -2 to crediterPoints, bringing a client with 7 points to 5; a null value
    // counts as 0.
    const qint64 points = credits.value(u"Point"_s).toLongLong();
    crediterPoints(-points, [&credits] { credits.remove(); });
}

// --- printing ---------------------------------------------------------------------------------

void TF_Client::ImprimerClick()
{
    if (!Data1->Client_Imprimer)
        return;
    TF_Appel_Rapport picker(this);
    Dataset& societe = Data1->societe;
    // Remembers whether the agency's dataset was already open for someone else. The destructor of
    // Fermeture closes it only if it was not, on each way out of the method: cancelled picker,
    // report error or normal end.
    const bool societeOuverte = societe.isActive();
    societe.open();
    struct Fermeture {
        Dataset& d;
        bool garder;
        ~Fermeture()
        {
            if (!garder)
                d.close();
        }
    } fermeture{societe, societeOuverte};

    if (ModalRunner::run(picker) != QDialog::Accepted)
        return;
    const QString chemin = picker.cheminChoisi();
    if (chemin.isEmpty())
        return;
    tulm::report::ReportTemplate::Options options;
    options.pictureFolder = picker.dossier();
    // Declared outside the try block because the finished pages are moved into the preview after
    // it.
    std::vector<tulm::report::LaidOutPage> pages;
    try {
        const auto modele = tulm::report::ReportTemplate::load(chemin, options);
        tulm::report::ReportDataRegistry donnees;
        // Restricted to the current row, so that the template prints the selected client and not
        // the whole register.
        donnees.add(tulm::report::ReportDataset::fromDataset(u"B_Client"_s, Data1->Client,
                                                             tulm::report::RowRange::CurrentRow));
        // The agency's details, without what a template must never see.
        QStringList caches;
        // The fields hidden are those absent from the offered list, not those on a list of
        // forbidden ones: a column added to societe later stays hidden until it is offered. Case
        // is ignored so that a difference in capitals does not hide an offered field.
        const QStringList offerts = Data1->reportDatasetFields(u"B_societe"_s);
        for (const auto& f : societe.fields())
            if (!offerts.contains(f.name, Qt::CaseInsensitive))
                caches << f.name;
        donnees.add(tulm::report::ReportDataset::fromDataset(u"B_societe"_s, societe,
                                                             tulm::report::RowRange::AllRows, caches));
        tulm::report::LayoutOptions layout;
        layout.pictureFolder = picker.dossier();
        // Loading and layout share one handler: a ReportError from either is shown and no preview
        // opens. Other exceptions pass through to the guard around the menu action.
        pages = tulm::report::ReportLayout::layout(modele, donnees, layout);
    } catch (const tulm::report::ReportError& e) {
        Messages::critical(e.message());
        return;
    }
    // The preview is titled with the template's file name less its last extension:
    // "fiche.client.xyz" gives "fiche.client".
    tulm::report::ReportPreview apercu(std::move(pages), QFileInfo(chemin).completeBaseName(), this);
    ModalRunner::run(apercu);
}

// --- closing ------------------------------------------------------------------------------------

void TF_Client::done(int result)
{
    Dataset& c = Data1->Client;
    // Closing without validating gives the pending edit up.
    if (c.isEditing())
        c.cancel();
    // Tested after the cancel, because giving up an insertion can leave the dataset with no row at
    // all. The beneficiary is thus taken from stored values, and both of its fields are emptied
    // when there is no client.
    const bool courant = c.isActive() && !c.isEmpty();
    Data1->BENEFICIAIRE =
        courant ? c.value(u"Nom"_s).toString() + u" "_s + c.value(u"Prenom"_s).toString() : QString();
    Data1->Num_COMPTE_BENEFICIAIRE = courant ? c.value(u"compte_Bancaire"_s).toString() : QString();
    // The base class finishes the dialogue before the detail datasets are closed; the next
    // showEvent opens them again.
    RecordForm::done(result);
    Data1->Client_Paiement_Liste_Noir.close();
    Data1->Prospection.close();
    Data1->Client_SMS.close();
}
