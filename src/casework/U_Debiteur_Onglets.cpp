// The debtor file's identity tabs, its procedure, lawyer, invoice, SMS and
// notes tabs, and its closing.
#include "casework/U_Debiteur.h"

#include "casework/FormesCommunes.h"
#include "sms/EnvoiSMS.h"
#include "sms/U_Charger_Message.h"
#include "core/U_Data1.h"
#include "widgets/Application.h"
#include "core/U_PRINCIPAL.h"
#include "widgets/DataGrid.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <array>

using namespace Qt::StringLiterals;
using tulm::casework::RegleDebiteur;
using tulm::db::Dataset;

// Builds the first tab: the debtor's code, who follows the file and its last change, then the
// identity in two boxes, Latin and Arabic. Nothing is read from the debtor here; the widgets are
// only named and tied to their columns.
void TF_Debiteur::construireGeneral()
{
    using tulm::casework::boite;
    using tulm::casework::etiquette;
    using tulm::casework::ListeSuggestions;
    using tulm::casework::majuscules;

    auto* general = addTab(u"Général"_s);
    general->field(u"Num_Code_Debiteur"_s, u"N° Debiteur"_s);
    // The debtor's code is shown but cannot be typed over.
    editor(u"Num_Code_Debiteur"_s)->setEnabled(false);
    Suivie_Par = new QComboBox;
    Suivie_Par->setObjectName(u"Suivie_Par"_s);
    // The box is named Suivie_Par but edits the column utilisateur, the same one lireMessageAdmin
    // compares with the current user. Changing it therefore changes who can mark the file's notes
    // as read.
    Suivie_Par->setProperty("dataField", u"utilisateur"_s);
    general->widget(u"Suivie Par:"_s, Suivie_Par);
    auto* modification = new QWidget;
    auto* modificationLayout = new QHBoxLayout(modification);
    modificationLayout->setContentsMargins(0, 0, 0, 0);
    modificationLayout->addWidget(etiquette(u"Date_Modification"_s, u"Date_Modification"_s));
    modificationLayout->addWidget(etiquette(u"Heur_Modification"_s, u"Heur_Modification"_s));
    modificationLayout->addStretch(1);
    general->widget(u"Dernier Modification:"_s, modification);

    auto* identite = general->group(QString());
    // The identity boxes are gathered in one list so that they can be handled together.
    // construireAutresOnglets adds its own to the same list, and a new identity box belongs there
    // too.
    m_groupesIdentite << boite(identite, u"Groupe_Identite"_s);
    identite->field(u"Societe"_s, u"Societe"_s);
    // The suggestions are the distinct values already present in the Debiteur table. They are
    // given as a function, not as a list, so building the window does not have to fix them.
    Wilaya = new ListeSuggestions(u"Wilaya"_s, [] { return tulm::casework::valeursDistinctes(u"Debiteur"_s, u"Wilaya"_s); });
    identite->widget(u"Wilaya"_s, Wilaya);
    identite->field(u"Nom"_s, u"Nom"_s)
        .field(u"Prenom"_s, u"Prenom"_s)
        .field(u"adresse"_s, u"Adresse"_s)
        .field(u"activite"_s, u"Activité"_s)
        .field(u"region"_s, u"Région"_s);
    // editor() finds a widget by its column, so this loop must come after the fields above are
    // made. Wilaya is a combo box built by hand and is treated apart, just below.
    for (const QString& champ : {u"Societe"_s, u"Nom"_s, u"Prenom"_s, u"adresse"_s, u"activite"_s, u"region"_s})
        majuscules(editor(champ));
    majuscules(Wilaya);
    Nature_Creance = new QComboBox;
    Nature_Creance->setObjectName(u"Nature_Creance"_s);
    Nature_Creance->setProperty("dataField", u"Nature_Creance"_s);
    identite->widget(u""_s, Nature_Creance);
    identite->field(u"Original"_s, u"  Original   أصلي  "_s).field(u"Data_Naissance"_s, u"Data_Naissance"_s);

    auto* arabe = general->group(u"Info Arab"_s);
    m_groupesIdentite << boite(arabe, u"Info_Arab"_s);
    // The direction is set on the parent widget so that it reaches the labels and the fields
    // inside, as Qt passes it down to children that have none of their own. Wilaya_AR is given its
    // direction explicitly.
    arabe->parentWidget()->setLayoutDirection(Qt::RightToLeft);
    arabe->field(u"societe_AR"_s, u"المؤسسة"_s);
    Wilaya_AR = new ListeSuggestions(u"Wilaya_AR"_s,
                                     [] { return tulm::casework::valeursDistinctes(u"Debiteur"_s, u"Wilaya_AR"_s); });
    Wilaya_AR->setLayoutDirection(Qt::RightToLeft);
    arabe->widget(u"الولاية"_s, Wilaya_AR);
    arabe->field(u"Nom_AR"_s, u"الاسم"_s).field(u"Prenom_AR"_s, u"اللقب"_s).field(u"Adresse_AR"_s, u"العنوان"_s);
}

// Fills the three tabs that follow the general one. Every box of fiscal, account, contact and
// contract data joins m_groupesIdentite; the observation tab, which has no box, adds single
// editors instead.
void TF_Debiteur::construireAutresOnglets()
{
    using tulm::casework::boite;
    using tulm::casework::etiquette;
    using tulm::casework::groupeChamps;

    auto* plus = addTab(u"Plus d'info"_s);
    m_groupesIdentite << groupeChamps(plus, u"Info Fiscal"_s, u"Info_Fiscal"_s, tulm::casework::champsFiscaux())
                      << groupeChamps(plus, u"Info"_s, u"Info"_s,
                                      {{u"n_compte_ccp"_s, u"N° compte_ccp"_s},
                                       {u"compte_Bancaire"_s, u"compte_Bancaire"_s},
                                       {u"cle_ccp"_s, u"cle_ccp"_s}});

    auto* contactTab = addTab(u"Contact"_s);
    m_groupesIdentite << groupeChamps(contactTab, u"Contact"_s, u"Contact"_s,
                                      {{u"tel1"_s, u"Tel1"_s},
                                       {u"tel2"_s, u"Tel2"_s},
                                       {u"fax"_s, u"Fax"_s},
                                       {u"email"_s, u"Email"_s},
                                       {u"mobile"_s, u"Mobile"_s}});
    auto* contrat = contactTab->group(u"Contrat"_s);
    m_groupesIdentite << boite(contrat, u"Contrat"_s);
    contrat->field(u"Date_Contrat"_s, u"Date de Contrat"_s);

    auto* observation = addTab(u"Observation"_s);
    // "User Name" has no column of its own: its label shows Num_Code_Debiteur, so the name follows
    // the debtor's code. Mot_de_Passe is a field of the record like the others.
    observation->field(u"Observation"_s, u"Observation"_s)
        .field(u"Libelle_Creance"_s, u"Libelle_Creance"_s)
        .widget(u"User Name     :"_s, etiquette(u"User_Name"_s, u"Num_Code_Debiteur"_s))
        .field(u"Mot_de_Passe"_s, u"Mot de Passe :"_s);
    // Only these two editors join the identity list. Mot_de_Passe is left out, so what is done to
    // the list does not reach it.
    m_groupesIdentite << editor(u"Observation"_s) << editor(u"Libelle_Creance"_s);
}

void TF_Debiteur::construireProcedures()
{
    // A tab of steps: "Supprimer", "Créé", "Modifier", "Documents", each
    // shown by its rule, over the grid and the current step's note.
    const auto etapes = [this](const QString& titre, Dataset& ds, const QString& grille, const QString& prefixe,
                               std::array<Regle, 4> regles, std::array<void (TF_Debiteur::*)(), 4> actions,
                               QPlainTextEdit*& observation) {
        // The rules and the actions come in the order create, modify, delete, documents, while the
        // buttons are shown as delete, create, modify, documents. The indexes 2, 0, 1, 3 make that
        // change of order, and each command takes its rule and its action at the same index.
        tulm::widgets::DetailTab tab =
            addDetailTab(titre, ds, grille)
                .readOnly()
                .column(u"Num"_s, u"N°"_s)
                .column(u"Procedure1"_s, u"Procedure"_s)
                .column(u"Date_Creation"_s, u"Date_Creation"_s)
                .column(u"Date_Rappel"_s, u"Date_Rappel"_s)
                .column(u"Etat"_s, u"Etat"_s)
                .column(u"utilisateur"_s, u"utilisateur"_s)
                .count(u"Num"_s)
                .command(commande(prefixe + u"Supprimer"_s, u"Supprimer"_s, actions[2], regles[2]))
                .command(commande(prefixe + u"Cree"_s, u"Créé"_s, actions[0], regles[0]))
                .command(commande(prefixe + u"Modifier"_s, u"Modifier"_s, actions[1], regles[1]))
                .command(commande(prefixe + u"Documents"_s, u"Documents"_s, actions[3], regles[3]));
        // `observation` is a reference to the caller's member, so this assignment sets
        // Observation_P_amiable or Observation_P_judiciaires. It must come before followCurrentRow
        // below, whose lambda copies the pointer.
        observation = new QPlainTextEdit;
        // The name is taken from the dataset's by cutting the first 9 characters:
        // Debiteur_P_amiable leaves P_amiable, which gives Observation_P_amiable. A dataset whose
        // name does not begin with "Debiteur_" would lose other letters.
        observation->setObjectName(u"Observation_"_s + ds.name().mid(u"Debiteur_"_s.size()));
        observation->setReadOnly(true);
        observation->setMaximumHeight(90);
        if (auto* l = qobject_cast<QVBoxLayout*>(tab.page()->layout()))
            l->addWidget(observation);
        documentsSurDoubleClic(tab.grid(), prefixe + u"Documents"_s, actions[3]);
        // Keeps the note in step with the current row. When the dataset is closed or empty the
        // text is cleared, so the note of a step from another debtor does not stay on show. The
        // dataset is held by reference and belongs to the data module, not to this window.
        ds.followCurrentRow(this, [&ds, observation] {
            observation->setPlainText(ds.isActive() && !ds.isEmpty() ? ds.value(u"Observation"_s).toString()
                                                                     : QString());
        });
        return tab;
    };
    // Both lists must keep the order create, modify, delete, documents. The rules share one type
    // and so do the actions, so two entries swapped by mistake would still compile and tie a
    // button to the wrong rule or action.
    G_Debiteur_P_amiable = etapes(u"Procedure Amiable"_s, Data1->Debiteur_P_amiable, u"G_Debiteur_P_amiable"_s,
                                  u"Debiteur_Procedure_amiable_"_s,
                                  {&RegleDebiteur::amiableCree, &RegleDebiteur::amiableModifier,
                                   &RegleDebiteur::amiableSupprimer, &RegleDebiteur::amiableDocuments},
                                  {&TF_Debiteur::Debiteur_Procedure_amiable_CreeClick,
                                   &TF_Debiteur::Debiteur_Procedure_amiable_ModifierClick,
                                   &TF_Debiteur::Debiteur_Procedure_amiable_SupprimerClick,
                                   &TF_Debiteur::Debiteur_Procedure_amiable_DocumentsClick},
                                  Observation_P_amiable);
    // Kept as a DetailTab, not turned into its grid at once as above, because its page is needed
    // below to place the Trub box.
    const tulm::widgets::DetailTab judiciaires =
        etapes(u"Procedure Judiciaires"_s, Data1->Debiteur_P_judiciaires, u"G_Debiteur_P_judiciaires"_s,
               u"Debiteur_Procedure_judiciaires_"_s,
               {&RegleDebiteur::judiciairesCree, &RegleDebiteur::judiciairesModifier,
                &RegleDebiteur::judiciairesSupprimer, &RegleDebiteur::judiciairesDocuments},
               {&TF_Debiteur::Debiteur_Procedure_judiciaires_CreeClick,
                &TF_Debiteur::Debiteur_Procedure_judiciaires_ModifierClick,
                &TF_Debiteur::Debiteur_Procedure_judiciaires_SupprimerClick,
                &TF_Debiteur::Debiteur_Procedure_judiciaires_DocumentsClick},
               Observation_P_judiciaires);
    G_Debiteur_P_judiciaires = judiciaires;
    // The debtor's heading, written with its next validation.
    // A pick list of table Trub, filled when the window is shown.
    Trub = new QComboBox;
    Trub->setObjectName(u"Trub"_s);
    // Ties the box to the debtor's Trub column, although it sits on the page of another dataset,
    // the judicial steps.
    Trub->setProperty("dataField", u"Trub"_s);
    if (auto* l = qobject_cast<QVBoxLayout*>(judiciaires.page()->layout())) {
        auto* ligne = new QHBoxLayout;
        ligne->addWidget(new QLabel(u"Trub"_s));
        ligne->addWidget(Trub, 1);
        l->insertLayout(0, ligne);
    }

    // The lawyers of the file above, the steps of the current one below.
    const tulm::widgets::DetailTab avocats =
        addDetailTab(u"Avocat"_s, Data1->Debiteur_Avocat, u"G_D_Debiteur_Avocat"_s)
            .readOnly()
            .column(u"Num"_s, u"N°"_s)
            .column(u"Avocat"_s, u"Avocat"_s)
            .column(u"Date_Creation"_s, u"Date_Creation"_s)
            .column(u"Etat"_s, u"Etat"_s)
            .column(u"Num_Avocat"_s, u"Num_Avocat"_s)
            .column(u"utilisateur"_s, u"utilisateur"_s)
            .command(commande(u"Debiteur_Avocat_Supprimer"_s, u"Supprimer"_s, &TF_Debiteur::Debiteur_Avocat_SupprimerClick,
                              &RegleDebiteur::avocatSupprimer))
            .command(commande(u"Debiteur_Avocat_Cree"_s, u"Créé"_s, &TF_Debiteur::Debiteur_Avocat_CreeClick,
                              &RegleDebiteur::avocatCree))
            .command(commande(u"Debiteur_Avocat_Modifier"_s, u"Modifier"_s, &TF_Debiteur::Debiteur_Avocat_ModifierClick,
                              &RegleDebiteur::avocatModifier));
    // The DetailTab gives its grid to the member; `avocats` itself is kept for its page, where the
    // inner tabs go.
    G_D_Debiteur_Avocat = avocats;
    // A second tab widget inside the lawyers' page, so that the lawyers and the steps of the
    // current one are seen together.
    auto* etapesAvocat = new QTabWidget;
    etapesAvocat->setObjectName(u"Onglets_Avocat_judicaires"_s);
    if (auto* l = qobject_cast<QVBoxLayout*>(avocats.page()->layout()))
        l->addWidget(etapesAvocat, 2);
    // The same addDetailTab, given the inner tab widget, places the grid there instead of on the
    // form's own tabs. This grid also totals Montant, which the other step grids do not have.
    G_Debiteur_Avocat_judicaires =
        addDetailTab(etapesAvocat, u"Procedures"_s, Data1->Debiteur_Avocat_judicaires,
                     u"G_Debiteur_Avocat_judicaires"_s)
            .readOnly()
            .column(u"Num_judiciaires"_s, u"N°"_s)
            .column(u"Procedure1"_s, u"Procedure"_s)
            .column(u"Date_Creation"_s, u"Date_Creation"_s)
            .column(u"Date_Rappel"_s, u"Date_Rappel"_s)
            .column(u"Etat"_s, u"Etat"_s)
            .column(u"Montant"_s, u"Montant"_s)
            .column(u"utilisateur"_s, u"utilisateur"_s)
            .sum(u"Montant"_s)
            .command(commande(u"Debiteur_Avocat_judicaires_Supprimer"_s, u"Supprimer"_s,
                              &TF_Debiteur::Debiteur_Avocat_judicaires_SupprimerClick,
                              &RegleDebiteur::avocatJudiciairesSupprimer))
            .command(commande(u"Debiteur_Avocat_judicaires_Cree"_s, u"Créé"_s,
                              &TF_Debiteur::Debiteur_Avocat_judicaires_CreeClick,
                              &RegleDebiteur::avocatJudiciairesCree))
            .command(commande(u"Debiteur_Avocat_judicaires_Modifier"_s, u"Modifier"_s,
                              &TF_Debiteur::Debiteur_Avocat_judicaires_ModifierClick,
                              &RegleDebiteur::avocatJudiciairesModifier))
            .command(commande(u"Debiteur_Avocat_judicaires_Documents"_s, u"Documents"_s,
                              &TF_Debiteur::Debiteur_Avocat_judicaires_DocumentsClick,
                              &RegleDebiteur::avocatJudiciairesDocuments));
    // The name is the one given to the "Documents" command above, so the double click and the
    // button depend on the same right. If one is renamed, the other must follow.
    documentsSurDoubleClic(G_Debiteur_Avocat_judicaires, u"Debiteur_Avocat_judicaires_Documents"_s,
                           &TF_Debiteur::Debiteur_Avocat_judicaires_DocumentsClick);
}

void TF_Debiteur::documentsSurDoubleClic(tulm::widgets::DataGrid* grille, const QString& commande,
                                         void (TF_Debiteur::*documents)())
{
    // A double click on a step opens its documents, as its command does for
    // a user who has it.
    connect(grille, &tulm::widgets::DataGrid::rowActivated, this, [this, commande, documents] {
        // The grid sends rowActivated whether or not the user has the command, so the right is
        // tested here. It is tested at each double click and not when connecting, so the answer is
        // the one that holds at that moment.
        if (droit(commande))
            tulm::widgets::runGuarded([this, documents] { (this->*documents)(); });
    });
}

// Adds the invoice, SMS, notes and closing tabs. Unlike the step tabs, the invoice commands are
// not tied to a RegleDebiteur member, only to a user right.
void TF_Debiteur::construireOngletsSuivants()
{
    // Invoices: each command by its right of the same name.
    const auto parDroit = [this](const QString& name, const QString& caption, void (TF_Debiteur::*action)()) {
        // The name serves twice, as the command's own name and as the right it needs, so a new
        // invoice command needs a right spelled exactly the same.
        return tulm::widgets::CommandSpec{name, caption, [this, action] { (this->*action)(); }, name, {}};
    };
    tulm::widgets::DetailTab factures =
        addDetailTab(u"Facturation Client"_s, Data1->Debiteur_Facture_Client, u"G_Facture"_s).readOnly();
    // The invoice columns are captioned with their own column names, in the order given here.
    for (const QString& champ :
         {u"Num_Facture"_s, u"Date_Facture"_s, u"Date_Rappel"_s, u"Montant_Creance"_s, u"Taux_HONORAIRES"_s,
          u"HONORAIRES_HT"_s, u"Frais_Special"_s, u"Remise"_s, u"HONORAIRES_Taxe_Tva"_s, u"HONORAIRES_TVA"_s,
          u"Timbre"_s, u"HONORAIRES_TTC"_s, u"Mode_reglement"_s, u"utilisateur"_s})
        factures.column(champ, champ);
    factures.count(u"Num_Facture"_s);
    // Only amounts are totalled. Taux_HONORAIRES and HONORAIRES_Taxe_Tva are rates and stay out:
    // two invoices at 10 would show 20, which means nothing.
    for (const QString& champ : {u"Montant_Creance"_s, u"HONORAIRES_HT"_s, u"Frais_Special"_s, u"Remise"_s,
                                 u"HONORAIRES_TVA"_s, u"Timbre"_s, u"HONORAIRES_TTC"_s})
        factures.sum(champ);
    factures
        .command(parDroit(u"Cree_Facturation_Client"_s, u"Créé"_s, &TF_Debiteur::Cree_Facturation_ClientClick))
        .command(parDroit(u"Supprimer_Facturation_Client"_s, u"Supprimer"_s,
                          &TF_Debiteur::Supprimer_Facturation_ClientClick))
        .command(parDroit(u"Modifier_Facturation_Client"_s, u"Modifier"_s,
                          &TF_Debiteur::Modifier_Facturation_ClientClick))
        .command(parDroit(u"Imprimer_Facture_Facturation_Client"_s, u"Imprimer Facture"_s,
                          &TF_Debiteur::Imprimer_Facture_Facturation_ClientClick));
    G_Facture = factures;

    // SMS: the texts sent to the debtor, the text to send and its commands;
    // the text goes through the office's SMS gateway.
    auto* message = new QPlainTextEdit;
    // This box holds a text to send and is not tied to the record, although it bears the name of
    // the Message1 column. It is created before the tab because both commands below capture its
    // pointer; the page's layout takes it afterwards.
    message->setObjectName(u"Message1"_s);
    const tulm::widgets::DetailTab sms =
        addDetailTab(u"SMS"_s, Data1->Debiteur_SMS, u"G_SMS"_s)
            .readOnly()
            .column(u"date_Envoi"_s, u"date_Envoi"_s)
            .column(u"utilisateur"_s, u"utilisateur"_s)
            .column(u"Message1"_s, u"Message"_s)
            .command({u"B_Sens_Message_SMS"_s, u"Send_Message_SMS"_s, [message] {
                          // The text, the debtor and the number in tel1 are taken when the command
                          // is run, so the message goes out for the debtor current at that moment
                          // and not for the one shown when the window was built.
                          tulm::sms::EnvoyerSMS(u"Debiteur"_s, Data1->Debiteur, u"tel1"_s, message->toPlainText(),
                                                u"Charger le Mobil de Debiteur"_s);
                      }, {}, {}})
            .command({u"Model_Message"_s, u"Model_Message"_s, [this, message] { tulm::sms::ChargerModele(this, message); },
                      {}, {}});
    // The message typed goes above its commands.
    if (auto* l = qobject_cast<QVBoxLayout*>(sms.page()->layout())) {
        // Each insertion at 0 pushes the former one down, so the label, inserted last, ends above
        // the text box.
        l->insertWidget(0, message);
        l->insertWidget(0, new QLabel(u"Message"_s));
    }

    // Tabs appear in the order they are added, so this call places the notes between the SMS and
    // the closing tab.
    construireMessageAdmin();

    auto* cloture = addTab(u"Cloture"_s);
    auto* groupe = cloture->group(u" CLOTURE "_s);
    // The box is named but, unlike the identity ones, not added to m_groupesIdentite: the closing
    // is kept apart from what is done to the identity as a whole.
    tulm::casework::boite(groupe, u"Groupe_Cloture"_s);
    groupe->field(u"Cloture"_s, u"  Cloture"_s)
        .field(u"Cloture_Date"_s, u"Date de Cloture"_s)
        .field(u"Cloture_Observation"_s, u"Observation"_s);
}
