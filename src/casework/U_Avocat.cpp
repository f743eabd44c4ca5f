/*
 * Shows and edits lawyers with their files, procedure steps, step payments and texts.
 * Data1->Avocat is the shared master: the form's own datasets follow its current row, and the
 * steps of an assignment follow the current row of Debiteur. The constructor defines queries and
 * builds pages, showEvent() opens the datasets and done() closes them. The payment commands write
 * through AvocatStore, then relireDossiers() reads the lists and the amount due again. Printing
 * uses a separate set of datasets, made for each print.
 */
#include "casework/U_Avocat.h"

#include "casework/AvocatStore.h"
#include "casework/FormesCommunes.h"
#include "casework/ImpressionModele.h"
#include "casework/RegleAvocat.h"
#include "casework/U_Client_Documents.h"
#include "casework/U_Debiteur.h"
#include "casework/U_Paiement_Avocat_cree.h"
#include "core/ReportRegistry.h"
#include "core/U_Appel_Rapport.h"
#include "core/U_Data1.h"
#include "db/Error.h"
#include "sms/EnvoiSMS.h"
#include "widgets/Application.h"
#include "widgets/DataGrid.h"
#include "widgets/Messages.h"
#include "widgets/ModalRunner.h"

#include <QApplication>
#include <QCursor>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include <array>

using namespace Qt::StringLiterals;
using tulm::db::Dataset;
using tulm::db::Money;
using tulm::widgets::DataGrid;
using tulm::widgets::DetailTab;
using tulm::widgets::Messages;
using tulm::widgets::ModalRunner;
using tulm::widgets::Summary;
using namespace tulm::casework;

TF_Avocat* F_Avocat = nullptr;

namespace {

// The cast is unchecked: it relies on the page of a detail tab having a QVBoxLayout.
QVBoxLayout* pageLayout(const DetailTab& tab)
{
    return static_cast<QVBoxLayout*>(tab.page()->layout());
}

// Link field of the datasets that follow the current lawyer, in the form and in the reports alike.
const QStringList LienAvocat{u"Num_Avocat"_s};

// The lawyer's report datasets over the data module's current lawyer; B_Avocat
// is the data module's own.
class RapportAvocat : public tulm::core::ReportSource {
public:
    // Defines and links the queries without reading anything. They hang on data.Avocat, so the
    // data module must outlive this object.
    explicit RapportAvocat(TData1& data)
        : Dossier_Terminer(data.C1, u"Dossier_Terminer"_s),
          Dossier_Terminer_Non_P(data.C1, u"Dossier_Terminer_Non_P"_s),
          Payer(data.C1, u"Payer"_s)
    {
        AvocatStore::definirEtapes(Dossier_Terminer, AvocatStore::Etapes::Terminees);
        AvocatStore::definirEtapes(Dossier_Terminer_Non_P, AvocatStore::Etapes::TermineesNonPayees);
        AvocatStore::definirPayer(Payer);
        for (Dataset* d : requetes())
            d->setMaster(&data.Avocat, LienAvocat);
    }
    void open() override
    {
        for (Dataset* d : requetes())
            d->open();
    }
    void close() override
    {
        for (Dataset* d : requetes())
            d->close();
    }
    // The published names differ from those of the datasets: Payer, for instance, goes out as
    // B_Avocat_Payer. Imprimer1Click() calls this after open(), so that the queries hold their
    // rows.
    void addTo(tulm::report::ReportDataRegistry& r) const override
    {
        using tulm::report::ReportDataset;
        r.add(ReportDataset::fromDataset(u"B_Avocat_Dossier_Terminer"_s, Dossier_Terminer));
        r.add(ReportDataset::fromDataset(u"B_Dossier_Terminer_Non_P"_s, Dossier_Terminer_Non_P));
        r.add(ReportDataset::fromDataset(u"B_Avocat_Payer"_s, Payer));
    }

private:
    // Linking, opening and closing all loop over this list. A new dataset must be added here and
    // also in addTo(), which names each one separately.
    std::array<Dataset*, 3> requetes() { return {&Dossier_Terminer, &Dossier_Terminer_Non_P, &Payer}; }

    Dataset Dossier_Terminer;
    Dataset Dossier_Terminer_Non_P;
    Dataset Payer;
};

} // namespace

// The source is handed over still closed; the caller owns it and has to open it before it holds
// rows.
std::unique_ptr<tulm::core::ReportSource> TF_Avocat::donneesRapport(TData1& data)
{
    return std::make_unique<RapportAvocat>(data);
}

// Data1 must exist before the form does: the base class and the datasets take it in the
// initialiser list, with no test for null.
TF_Avocat::TF_Avocat(QWidget* owner)
    : RecordForm(owner, Data1->Avocat),
      Debiteur(Data1->C1, u"Debiteur"_s, this),
      Debiteur_Avocat_judicaires(Data1->C1, u"Debiteur_Avocat_judicaires"_s, this),
      Dossier_En_Cours(Data1->C1, u"Dossier_En_Cours"_s, this),
      Dossier_Terminer(Data1->C1, u"Dossier_Terminer"_s, this)
{
    setObjectName(u"F_Avocat"_s);
    setWindowTitle(u"Avocats"_s);
    setPageCaptions(u"Liste des Avocats"_s, u"Avocat"_s);
    nommerCommandes(*this, u"Avocat"_s);
    resize(900, 640);

    AvocatStore::definirAffectations(Debiteur);
    Debiteur.setMaster(&Data1->Avocat, LienAvocat);
    AvocatStore::definirEtapesAffectation(Debiteur_Avocat_judicaires);
    // The steps follow the selected assignment by its three key fields, so moving to another row
    // of G_Debiteur changes the grid below it.
    Debiteur_Avocat_judicaires.setMaster(&Debiteur, {u"Num_Client"_s, u"Num_Debiteur"_s, u"Num"_s});
    AvocatStore::definirEtapes(Dossier_En_Cours, AvocatStore::Etapes::EnCours);
    Dossier_En_Cours.setMaster(&Data1->Avocat, LienAvocat);
    AvocatStore::definirEtapes(Dossier_Terminer, AvocatStore::Etapes::Terminees);
    Dossier_Terminer.setMaster(&Data1->Avocat, LienAvocat);

    // --- list page
    grid()->setColumns({{u"Num_Avocat"_s, u"N° Avocat"_s},
                        {u"Wilaya"_s, u"Wilaya"_s},
                        {u"Avocat"_s, u"Avocat"_s},
                        {u"Avocat_AR"_s, u"Avocat_AR"_s},
                        {u"utilisateur"_s, u"utilisateur"_s}});
    grid()->setFooter(u"Num_Avocat"_s, Summary::Count);
    grid()->setFindPanelVisible(true);

    // --- "Général"
    auto* general = addTab(u"Général"_s);
    general->field(u"Num_Avocat"_s, u"N° Avocat"_s);
    // The number links the lawyer to his files and steps, so it is shown but cannot be typed.
    editor(u"Num_Avocat"_s)->setEnabled(false);
    auto* identite = general->group(QString());
    // Boxes collected in groupesEdition are switched on and off together by appliquerDroits(), and
    // each of them also gets a keyboard layout at the end of the constructor.
    groupesEdition << boite(identite, u"Groupe_Identite"_s);
    identite->field(u"Avocat"_s, u"Avocat"_s);
    majuscules(editor(u"Avocat"_s));
    // The suggestions are the values the Avocat table already holds, handed over as a function
    // rather than as a list read once here.
    Wilaya = new ListeSuggestions(u"Wilaya"_s, [] { return valeursDistinctes(u"Avocat"_s, u"Wilaya"_s); });
    identite->widget(u"Wilaya"_s, Wilaya);
    identite->field(u"Nom"_s, u"Nom"_s)
        .field(u"Prenom"_s, u"Prenom"_s)
        .field(u"Adresse"_s, u"Adresse"_s)
        .field(u"Date_Bloque"_s, u"Date_Bloque"_s)
        .field(u"Etat"_s, u"Bloqué"_s);
    auto* arabe = general->group(u"Info Arab"_s);
    groupesEdition << boite(arabe, u"Info_Arab"_s);
    // The box is the parent widget of the layout; Qt passes its direction on to the labels and
    // editors inside that have none of their own.
    arabe->parentWidget()->setLayoutDirection(Qt::RightToLeft);
    arabe->field(u"Avocat_AR"_s, u"المحامي"_s);
    Wilaya_AR = new ListeSuggestions(u"Wilaya_AR"_s, [] { return valeursDistinctes(u"Avocat"_s, u"Wilaya_AR"_s); });
    Wilaya_AR->setLayoutDirection(Qt::RightToLeft);
    arabe->widget(u"الولاية"_s, Wilaya_AR);
    arabe->field(u"Nom_AR"_s, u"الاسم"_s).field(u"Prenom_AR"_s, u"اللقب"_s).field(u"Adresse_AR"_s, u"العنوان"_s);

    // --- "Plus d'info"
    auto* plus = addTab(u"Plus d'info"_s);
    auto* info = plus->group(u"Info"_s);
    groupesEdition << boite(info, u"Info"_s);
    info->field(u"n_compte_ccp"_s, u"N° compte_ccp"_s).field(u"cle_ccp"_s, u"cle_ccp"_s);
    info->field(u"compte_Bancaire"_s, u"compte_Bancaire"_s);
    Tr = new QPushButton(u"Tr"_s);
    Tr->setObjectName(u"Tr"_s);
    // Push buttons in a QDialog are auto-default, so without this Enter in a nearby field could
    // press Tr.
    Tr->setAutoDefault(false);
    Tr->setMaximumWidth(40);
    connect(Tr, &QPushButton::clicked, this, [this] { tulm::widgets::runGuarded([this] { TrClick(); }); });
    info->widget(Tr);
    groupesEdition << groupeChamps(plus, u"Contact"_s, u"Contact"_s,
                                   {{u"tel1"_s, u"Tel1"_s},
                                    {u"tel2"_s, u"Tel2"_s},
                                    {u"mobile"_s, u"Mobile"_s},
                                    {u"fax"_s, u"Fax"_s},
                                    {u"email"_s, u"Email"_s}})
                   << groupeChamps(plus, u"Contrat"_s, u"Contrat"_s, {{u"Date_Contrat"_s, u"Date de Contrat"_s}});
    // The user name shown is the lawyer's number itself, so there is no separate name to keep up
    // to date.
    plus->widget(u"User Name"_s, etiquette(u"User_Name"_s, u"Num_Avocat"_s))
        .field(u"Mot_de_Passe"_s, u"Mot de Passe"_s);

    // --- "Debiteur": the lawyer's files above, the current one's steps below
    const DetailTab dossiers = addDetailTab(u"Debiteur"_s, Debiteur, u"G_Debiteur"_s)
                                   .readOnly()
                                   .column(u"Num_Code_Debiteur"_s, u"N° debiteur"_s)
                                   .column(u"Date_Creation"_s, u"Date_Creation"_s)
                                   .column(u"Nom"_s, u"Nom"_s)
                                   .column(u"Prenom"_s, u"Prenom"_s)
                                   .column(u"Etat"_s, u"Etat"_s)
                                   .count(u"Num_Code_Debiteur"_s);
    // The tab is kept in a variable as well, because the second grid is placed on its page.
    G_Debiteur = dossiers;
    G_Debiteur_Avocat_judicaires = new DataGrid(&Debiteur_Avocat_judicaires, dossiers.page());
    G_Debiteur_Avocat_judicaires->setObjectName(u"G_Debiteur_Avocat_judicaires"_s);
    G_Debiteur_Avocat_judicaires->setColumns({{u"Num_judiciaires"_s, u"N°"_s, 0},
                                              {u"Procedure1"_s, u"Procedure"_s, 0},
                                              {u"Date_Creation"_s, u"Date_Creation"_s, 0},
                                              {u"Date_Rappel"_s, u"Date_Rappel"_s, 0},
                                              {u"Etat"_s, u"Etat"_s, 0},
                                              {u"Montant"_s, u"Montant"_s, 0}});
    G_Debiteur_Avocat_judicaires->setFooter(u"Montant"_s, Summary::Sum);
    G_Debiteur_Avocat_judicaires->setReadOnly(true);
    pageLayout(dossiers)->addWidget(G_Debiteur_Avocat_judicaires, 1);

    // --- "Dossier En Cours", "Dossier Terminer"
    G_Dossier_En_Cours = addDetailTab(u"Dossier En Cours"_s, Dossier_En_Cours, u"G_Dossier_En_Cours"_s)
                             .readOnly()
                             .column(u"Num_Code_Debiteur"_s, u"N° Debiteur"_s)
                             .column(u"Procedure1"_s, u"Procedure1"_s)
                             .column(u"Etat"_s, u"Etat"_s)
                             .column(u"Montant"_s, u"Montant"_s)
                             .count(u"Num_Code_Debiteur"_s)
                             .sum(u"Montant"_s);
    const DetailTab termines =
        addDetailTab(u"Dossier Terminer"_s, Dossier_Terminer, u"G_Dossier_Terminer"_s)
            .readOnly()
            .column(u"Num_Code_Debiteur"_s, u"N° Debiteur"_s)
            .column(u"Procedure1"_s, u"Procedure1"_s)
            .column(u"Montant"_s, u"Montant"_s)
            .column(u"Paiement_Avocat"_s, u"P"_s)
            .column(u"Date_Paiement"_s, u"Date_Paiement"_s)
            .count(u"Num_Code_Debiteur"_s)
            .sum(u"Montant"_s)
            .command({u"Avocat_Paiement_Cree"_s, u"Créé"_s, [this] { Avocat_Paiement_CreeClick(); },
                      u"Avocat_Paiement_Cree"_s, {}})
            .command({u"Avocat_Paiement_Modifier"_s, u"Modifier"_s, [this] { Avocat_Paiement_ModifierClick(); },
                      u"Avocat_Paiement_Modifier"_s, {}})
            // Shown with its right; nothing is bound to it.
            .command({u"Avocat_Paiement_Supprimer"_s, u"Supprimer"_s, [] {}, u"Avocat_Paiement_Supprimer"_s, {}});
    G_Dossier_Terminer = termines;
    auto* reste = new QHBoxLayout;
    reste->addWidget(new QLabel(u"RESTE A PAYER :"_s));
    Rest_A_Payer = new QLabel;
    Rest_A_Payer->setObjectName(u"Rest_A_Payer"_s);
    reste->addWidget(Rest_A_Payer);
    reste->addStretch(1);
    pageLayout(termines)->addLayout(reste);
    // The amount due is asked for when its tab comes to the front, which spares the query while
    // other tabs are used. The page is compared, not its index, so adding or moving tabs does not
    // break the test.
    connect(recordTabs(), &QTabWidget::currentChanged, this, [this, page = termines.page()](int index) {
        if (recordTabs()->widget(index) == page)
            tulm::widgets::runGuarded([this] { calculerNetAPayer(); });
    });

    // --- "SMS": texts to the lawyer through the office's SMS gateway (no template button).
    const DetailTab sms = addDetailTab(u"SMS"_s, Data1->Avocat_SMS, u"G_Avocat_SMS"_s)
                              .readOnly()
                              .column(u"date_Envoi"_s, u"date_Envoi"_s)
                              .column(u"utilisateur"_s, u"utilisateur"_s)
                              .column(u"Message1"_s, u"Message"_s)
                              .command({u"B_Sens_Message_SMS"_s, u"Send_Message_SMS"_s, [this] {
                                            // Text and lawyer are both read at the click, so what
                                            // is sent is what the form shows at that moment.
                                            tulm::sms::EnvoyerSMS(u"Avocat"_s, Data1->Avocat, u"tel1"_s,
                                                                  Message->toPlainText(),
                                                                  u"Charger le Mobil de Avocat"_s);
                                        }, {}, {}});
    G_Avocat_SMS = sms;
    Message = new QPlainTextEdit;
    Message->setObjectName(u"Message"_s);
    // Both insertions are made at position 0, the label's second, so the page reads label, text
    // box, grid from top to bottom.
    pageLayout(sms)->insertWidget(0, Message);
    pageLayout(sms)->insertWidget(0, new QLabel(u"Message"_s));

    setRequired({u"Avocat"_s, u"Wilaya"_s, u"Adresse"_s, u"tel1"_s});
    setFirstField(u"Avocat"_s);

    // --- commands
    auto* menu = addCommand(u"Recherche"_s, u"Menu"_s, [this] { MenuRecherche->popup(QCursor::pos()); });
    // The command above looks at MenuRecherche only when clicked, so the menu may be created after
    // it. It belongs to the button and is destroyed with it.
    MenuRecherche = new QMenu(menu);
    MenuRecherche->setObjectName(u"MenuRecherche"_s);
    Imprimer1 = MenuRecherche->addAction(u"Imprimer"_s);
    Imprimer1->setObjectName(u"Imprimer1"_s);
    connect(Imprimer1, &QAction::triggered, this, [this] { tulm::widgets::runGuarded([this] { Imprimer1Click(); }); });
    addCommand({u"Avocat_Documents"_s, u"Documents"_s,
                [this] {
                    const Dataset& a = Data1->Avocat;
                    if (!a.isActive() || a.isEmpty())
                        return;
                    // For Nom "A", Prenom "B" and number 7 the name is "A_B_7"; the number keeps
                    // two lawyers with the same name apart.
                    afficherDocuments(this, {Data1->BASE, u"Avocat"_s,
                                             a.value(u"Nom"_s).toString() + u'_' + a.value(u"Prenom"_s).toString()
                                                 + u'_' + a.value(u"Num_Avocat"_s).toString()});
                },
                u"Avocat_Documents"_s, {}});
    // A grid added here must have Num_Client and Num_Code_Debiteur in its dataset, since
    // ouvrirDebiteur() reads both.
    for (DataGrid* g : {G_Debiteur, G_Dossier_En_Cours, G_Dossier_Terminer})
        connect(g, &DataGrid::rowActivated, this, [this, g] {
            tulm::widgets::runGuarded([this, g] { ouvrirDebiteur(*g->dataset()); });
        });

    // The SMS text keeps Enter for new lines.
    onNoteFocus([](bool focused) { Data1->edit_observation = focused; });

    // Any layout other than Arabic selects French. It is held as a replaceable function, which
    // surFocus() tests before calling.
    changerClavier = [](tulm::sys::Layout l) {
        if (l == tulm::sys::Layout::Arabic)
            Data1->AR();
        else
            Data1->FR();
    };
    // The box "Info Arab" gets the Arabic layout, the others French. surFocus() ignores a box that
    // is not in this map.
    for (QGroupBox* g : std::as_const(groupesEdition))
        m_claviers.insert(g, g == arabe->parentWidget() ? tulm::sys::Layout::Arabic : tulm::sys::Layout::French);
    // This signal reports focus moves in the whole application, so surFocus() also receives
    // widgets of other windows and has to filter them.
    connect(qApp, &QApplication::focusChanged, this, &TF_Avocat::surFocus);
}

TF_Avocat::~TF_Avocat() = default;

// A box is disabled as a whole, so the fields in it need no test of their own for the right
// Avocat_Modifier.
void TF_Avocat::appliquerDroits()
{
    refreshCommands();
    for (QGroupBox* g : std::as_const(groupesEdition))
        if (g)
            g->setEnabled(Data1->Avocat_Modifier);
}

void TF_Avocat::showEvent(QShowEvent* event)
{
    RecordForm::showEvent(event); // opens Avocat, list page, first tab
    // A spontaneous event comes from the window system, for instance when a minimised window is
    // restored; the datasets were opened at the first show.
    if (event->spontaneous())
        return;
    // Debiteur stands before Debiteur_Avocat_judicaires because it is its master. A dataset that
    // is already open is not read again.
    for (Dataset* ds : {&Debiteur, &Debiteur_Avocat_judicaires, &Dossier_En_Cours, &Dossier_Terminer,
                        &Data1->Avocat_SMS})
        if (!ds->isActive())
            ds->open();
    appliquerDroits();
}

// Fills compte_Bancaire from the CCP number and key. The focus moves to that field first, so the
// user sees the result there, or can type an account when none could be made.
void TF_Avocat::TrClick()
{
    if (QWidget* e = editor(u"compte_Bancaire"_s)) {
        showRecordPage();
        e->setFocus();
    }
    Dataset& a = Data1->Avocat;
    if (!a.isActive() || a.isEmpty())
        return;
    const std::optional<QString> compte =
        compteCcp(a.value(u"n_compte_ccp"_s).toString(), a.value(u"cle_ccp"_s).toString());
    // With no account computed, the one already in the row is left alone.
    if (!compte)
        return;
    // Put in edit only now, so that a click without a result does not leave the row in edit state.
    if (!a.isEditing())
        a.edit();
    a[u"compte_Bancaire"_s] = *compte;
}

void TF_Avocat::calculerNetAPayer()
{
    const Dataset& a = Data1->Avocat;
    // With no current lawyer, or a new one that has no number yet, the amount is zero and the
    // database is not asked.
    m_netAPayer = a.isActive() && !a.isEmpty() && !a.value(u"Num_Avocat"_s).isNull()
                      ? AvocatStore::netAPayer(Data1->C1, a.value(u"Num_Avocat"_s))
                      : Money();
    Rest_A_Payer->setText(m_netAPayer.toString());
}

// Reads again the lists that show steps, then the amount due. Debiteur is left out, so the
// selected assignment stays in place and its steps come back under it.
void TF_Avocat::relireDossiers()
{
    for (Dataset* ds : {&Dossier_Terminer, &Dossier_En_Cours, &Debiteur_Avocat_judicaires})
        if (ds->isActive())
            ds->refresh();
    calculerNetAPayer();
}

void TF_Avocat::Avocat_Paiement_CreeClick()
{
    const Dataset& a = Data1->Avocat;
    // While the lawyer's own row is being edited, no payment is started; it has to be posted or
    // cancelled first.
    if (!a.isActive() || a.isEmpty() || a.isEditing())
        return;
    TF_Paiement_Avocat_cree dialogue(this, a.value(u"Num_Avocat"_s));
    // All the ticked steps are paid, or none is. A step another workstation
    // paid meanwhile is said once the lists are read again; any other
    // failure says "error".
    QString dejaPayees;
    dialogue.executer([&dialogue, &dejaPayees] {
        const QList<AvocatStore::CleEtape> selection = dialogue.selection();
        // With nothing ticked, the store is not called and no payment is written.
        if (selection.isEmpty())
            return;
        try {
            AvocatStore::marquerPayees(Data1->C1, selection, dialogue.date());
        } catch (const tulm::db::Error& e) {
            // A conflict is kept as text and goes no further, so the dialog does not treat it as a
            // failure; other errors are passed on to it.
            if (!e.isConflict())
                throw;
            dejaPayees = e.message();
        }
    });
    // Read again whatever the dialog did, so that a conflict warning appears over lists that
    // already show the other workstation's payment.
    relireDossiers();
    if (!dejaPayees.isEmpty())
        Messages::warning(dejaPayees);
}

// Undoes the payment of the current step. For a step shown unpaid, `defait` is true without any
// call to the store; for a paid one it is the answer of demarquer(), which is given the step's key
// and the payment date on screen. False leads to the warning.
void TF_Avocat::Avocat_Paiement_ModifierClick()
{
    Dataset& t = Dossier_Terminer;
    if (!t.isActive() || t.isEmpty())
        return;
    if (!Messages::question(u"Confirmez a Decocher ?"_s))
        return;
    // A step shown unpaid has nothing to undo; one shown paid is un-marked
    // only if it is still paid as shown.
    const bool defait = !t.value(u"Paiement_Avocat"_s).toBool()
                        || AvocatStore::demarquer(Data1->C1, AvocatStore::cleEtape(t, t.bufferRow(t.recNo())),
                                                  t.value(u"Date_Paiement"_s).toDate());
    // Done before the warning, whose text says that the list has been read again.
    relireDossiers();
    if (!defait)
        Messages::warning(u"Un autre poste a changé entre-temps le paiement de cette étape : rien n'a été décoché. "
                          "La liste a été relue : vérifiez-la avant de décocher à nouveau."_s);
}

// TF_Debiteur is given nothing but its owner, so the wanted file is passed through Data1: the
// flag, the debtor's code and the current client are set before the window is built.
void TF_Avocat::ouvrirDebiteur(const Dataset& rows)
{
    if (!rows.isActive() || rows.isEmpty())
        return;
    Data1->Rech_Debiteur = true;
    Data1->Num_Debiteur_Rech = rows.value(u"Num_Code_Debiteur"_s).toString();
    Dataset& client = Data1->Client;
    // The clients are closed again afterwards, unless another window had them open.
    struct Retour {
        bool fermer;
        // Runs on every way out of the function, an exception included. As `retour` is declared
        // before `debiteur`, the window is destroyed first and the clients are closed after it.
        ~Retour()
        {
            Data1->Rech_Debiteur = false;
            if (fermer)
                Data1->Client.close();
        }
    } retour{!client.isActive()};
    // Opened after `retour` has noted the earlier state; in the other order isActive() would
    // already be true and the clients would stay open.
    client.open();
    client.locate(u"Num_Client"_s, rows.value(u"Num_Client"_s));
    TF_Debiteur debiteur(this);
    ModalRunner::run(debiteur);
}

// Switches the keyboard layout when the focus enters one of the edit boxes.
void TF_Avocat::surFocus(QWidget* avant, QWidget* apres)
{
    // Climbs through the parents to the nearest box known to m_claviers, passing over other group
    // boxes. A null widget, as when the focus leaves the application, gives nullptr.
    const auto groupe = [this](QWidget* w) -> QGroupBox* {
        for (QGroupBox* g = nullptr; w; w = w->parentWidget())
            if ((g = qobject_cast<QGroupBox*>(w)) && m_claviers.contains(g))
                return g;
        return nullptr;
    };
    // Moving between two fields of the same box changes nothing, so a layout the user has picked
    // by hand lasts until another box is entered.
    QGroupBox* entre = groupe(apres);
    if (entre && entre != groupe(avant) && changerClavier)
        changerClavier(m_claviers.value(entre));
}

void TF_Avocat::Imprimer1Click()
{
    // The lawyer's queries are open for the time of the print only.
    RapportAvocat rapport(*Data1);
    rapport.open();
    TF_Appel_Rapport picker(this);
    // Cancelling, or accepting without a report chosen, prints nothing.
    if (ModalRunner::run(picker) != QDialog::Accepted || picker.cheminChoisi().isEmpty())
        return;
    tulm::report::ReportDataRegistry donnees;
    // Data1->Avocat holds the whole list of lawyers, so the report is given its current row only.
    donnees.add(tulm::report::ReportDataset::fromDataset(u"B_Avocat"_s, Data1->Avocat,
                                                         tulm::report::RowRange::CurrentRow));
    rapport.addTo(donnees);
    imprimerChemin(this, picker.cheminChoisi(), std::move(donnees));
}

// QDialog comes here for accept and reject alike, so the clean-up holds for both ways of closing.
void TF_Avocat::done(int result)
{
    Dataset& a = Data1->Avocat;
    // Typing that was not posted is dropped first, so the name and account kept below are those of
    // the stored row.
    if (a.isEditing())
        a.cancel();
    const bool courant = a.isActive() && !a.isEmpty();
    // Left in Data1 for use after the form has closed, and emptied when there is no current
    // lawyer, so that nothing remains from an earlier one.
    Data1->BENEFICIAIRE =
        courant ? a.value(u"Nom"_s).toString() + u" "_s + a.value(u"Prenom"_s).toString() : QString();
    Data1->Num_COMPTE_BENEFICIAIRE = courant ? a.value(u"compte_Bancaire"_s).toString() : QString();
    RecordForm::done(result);
    // The steps are closed before Debiteur, their master. Data1->Avocat_SMS belongs to the data
    // module but is closed here too, since showEvent() opens it.
    for (Dataset* ds : {&Debiteur_Avocat_judicaires, &Debiteur, &Dossier_En_Cours, &Dossier_Terminer,
                        &Data1->Avocat_SMS})
        ds->close();
}
