/*
 * Edits complaints with their steps, text messages and closing on top of RecordForm, which handles
 * the complaint itself. The constructor describes the tabs, fields and commands, while the rows
 * live in three datasets of Data1. showEvent lets the base open the complaints and then opens or
 * refreshes the steps and messages; done closes those two before handing over to the base. Adding
 * or modifying a step first puts the step dataset in insert or edit, then saisirEtape runs the
 * dialog and ends that state.
 */
#include "casework/U_Reclamation.h"

#include "casework/FormesCommunes.h"
#include "casework/U_Cree_Procedure_Reclamation.h"
#include "core/U_Data1.h"
#include "sms/EnvoiSMS.h"
#include "sms/U_Charger_Message.h"
#include "widgets/Abort.h"
#include "widgets/Application.h"
#include "widgets/DataGrid.h"
#include "widgets/Messages.h"
#include "widgets/ModalRunner.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QCursor>
#include <QFormLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QShowEvent>

using namespace Qt::StringLiterals;
using tulm::db::Dataset;
using tulm::widgets::Messages;
using tulm::widgets::Summary;

TF_Reclamation* F_Reclamation = nullptr;

// The base class receives Data1->Reclamation before the body runs, so Data1 must exist by then.
// Fields have to be added to a tab before editor can be asked for them by name, which fixes the
// order of the loops below.
TF_Reclamation::TF_Reclamation(QWidget* owner) : RecordForm(owner, Data1->Reclamation)
{
    using tulm::casework::boite;
    using tulm::casework::majuscules;
    setObjectName(u"F_Reclamation"_s);
    setWindowTitle(u"F_Reclamation"_s);
    setPageCaptions(u"Liste des Reclamations"_s, u"Reclamation"_s);
    setTabsAtBottom(true);
    renameCommand(u"Fermer"_s, u"Quitter"_s);
    renameCommand(u"Ajoutter"_s, u"Client_Ajoutter"_s);
    renameCommand(u"Modifier"_s, u"Client_Modifier"_s);
    renameCommand(u"Supprimer"_s, u"Client_Supprimer"_s);
    resize(1000, 680);

    grid()->setColumns({{u"Date_Heur"_s, u"Date_Heur"_s},
                        {u"Annexe"_s, u"Annexe"_s},
                        {u"Nom"_s, u"Nom"_s},
                        {u"Prenom"_s, u"Prenom"_s},
                        {u"N_CCP"_s, u"N_CCP"_s},
                        {u"utilisateur"_s, u"utilisateur"_s},
                        {u"Etat"_s, u"Etat"_s}});
    grid()->setReadOnly(true);
    grid()->setFooter(u"Date_Heur"_s, Summary::Count);
    grid()->setFindPanelVisible(true);

    // "Général": the number, the stamp and the author are the database's.
    auto* general = addTab(u"Général"_s);
    general->field(u"Num"_s, u"N° Reclamation"_s)
        .field(u"Date_Heur"_s, u"Date_Heur"_s)
        .field(u"utilisateur"_s, u"utilisateur"_s);
    // Disabled rather than left out, so the values the database supplies can be read but not
    // typed.
    for (const QString& f : {u"Num"_s, u"Date_Heur"_s, u"utilisateur"_s})
        editor(f)->setEnabled(false);
    auto* g1 = general->group(QString());
    boite(g1, u"G1"_s);
    // The address is one line in capitals, like the names: Enter moves on.
    auto* adresse = new QLineEdit;
    adresse->setObjectName(u"Adresse"_s);
    // A hand-made editor has to name its own column; those made by field are given it as an
    // argument.
    adresse->setProperty("dataField", u"Adresse"_s);
    g1->widget(u"Adresse"_s, adresse)
        .field(u"Nom"_s, u"Nom"_s)
        .field(u"Prenom"_s, u"Prenom"_s)
        .field(u"Tel"_s, u"Tel"_s)
        .field(u"Annexe"_s, u"Annexe"_s)
        .field(u"N_CCP"_s, u"N_CCP"_s)
        .field(u"Cle"_s, u"Cle"_s)
        .field(u"Objet_Reclamation"_s, u"Objet_Reclamation"_s);
    // Adresse can be looked up like the other two because it was added under that name through
    // widget.
    for (const QString& f : {u"Adresse"_s, u"Nom"_s, u"Prenom"_s})
        majuscules(editor(f));

    // "Procedure": the steps.
    G_Procedure = addDetailTab(u"Procedure"_s, Data1->Reclamation_Procedure, u"G_Procedure"_s)
                      .readOnly()
                      .column(u"Date_Creation"_s, u"Date_Creation"_s)
                      .column(u"Procedure1"_s, u"Procedure"_s)
                      .column(u"Date_Rappel"_s, u"Date_Rappel"_s)
                      .column(u"utilisateur"_s, u"utilisateur"_s)
                      .column(u"Etat"_s, u"Etat"_s)
                      .count(u"Date_Creation"_s)
                      .command({u"Debiteur_Procedure_amiable_Cree"_s, u"Créé"_s,
                                [this] { Debiteur_Procedure_amiable_CreeClick(); }, {}, {}})
                      .command({u"Debiteur_Procedure_amiable_Modifier"_s, u"Modifier"_s,
                                [this] { Debiteur_Procedure_amiable_ModifierClick(); }, {}, {}})
                      .command({u"Debiteur_Procedure_amiable_Supprimer"_s, u"Supprimer"_s,
                                [this] { Debiteur_Procedure_amiable_SupprimerClick(); }, {}, {}});

    // "SMS": texts to the complainant through the office's SMS gateway.
    const tulm::widgets::DetailTab sms = addDetailTab(u"SMS"_s, Data1->Reclamation_SMS, u"G_SMS"_s)
                                             .readOnly()
                                             .column(u"date_Envoi"_s, u"date_Envoi"_s)
                                             .column(u"utilisateur"_s, u"utilisateur"_s)
                                             .column(u"Message1"_s, u"Message"_s)
                                             .command({u"B_Sens_Message_SMS"_s, u"Send_Message_SMS"_s, [this] {
                                                           // Message1 is created further down. The lambda
                                                           // captures this and reads the pointer on a click,
                                                           // when the constructor has long finished, so the
                                                           // text sent is what the box holds at that moment.
                                                           tulm::sms::EnvoyerSMS(u"Reclamation"_s, Data1->Reclamation,
                                                                                 u"Tel"_s, Message1->toPlainText(),
                                                                                 u"Charger le Mobil de Client"_s);
                                                       }, {}, {}})
                                             .command({u"Model_Message"_s, u"Model_Message"_s,
                                                       [this] { tulm::sms::ChargerModele(this, Message1); }, {}, {}});
    // The tab converts to its grid for the member, while sms itself is kept because its page is
    // needed just below.
    G_SMS = sms;
    Message1 = new QPlainTextEdit;
    Message1->setObjectName(u"Message1"_s);
    auto* message = new QFormLayout;
    message->addRow(u"Message"_s, Message1);
    // Index 0 puts the message box at the top of the page, above what the tab already holds.
    if (auto* box = qobject_cast<QBoxLayout*>(sms.page()->layout()))
        box->insertLayout(0, message);

    // "Cloturé"
    auto* cloture = addTab(u"Cloturé"_s)->group(u" CLOTURE "_s);
    cloture->field(u"Etat"_s, u"  Cloture"_s)
        .field(u"Cloture_Date"_s, u"Date de Cloture"_s)
        .field(u"Observation"_s, u"Observation"_s);

    // "Menu": its only entry prints nothing.
    auto* menu = addCommand(u"Recherche"_s, u"Menu"_s, [this] { MenuRecherche->popup(QCursor::pos()); });
    // The command has to exist first, as it is the menu's parent. Its lambda reads MenuRecherche
    // on a click, so assigning it afterwards is in time.
    MenuRecherche = new QMenu(menu);
    MenuRecherche->setObjectName(u"MenuRecherche"_s);
    MenuRecherche->addAction(u"Imprimer"_s)->setObjectName(u"Imprimer"_s);

    // Num, Date_Heur and utilisateur come earlier on the tab but are disabled, so they cannot take
    // the focus.
    setFirstField(u"Nom"_s);
    // The flag is shared through Data1: true while a note has the focus, false again when it loses
    // it.
    onNoteFocus([](bool focused) { Data1->edit_observation = focused; });
}

void TF_Reclamation::showEvent(QShowEvent* event)
{
    RecordForm::showEvent(event); // opens Reclamation, list page, first tab
    // The lists are left alone when the window is merely restored, since a refresh could disturb a
    // step in edit.
    if (event->spontaneous())
        return;
    tulm::widgets::runGuarded([] {
        // A dataset that is already open is refreshed, so its rows are current without closing it.
        for (Dataset* ds : {&Data1->Reclamation_Procedure, &Data1->Reclamation_SMS})
            ds->isActive() ? ds->refresh() : ds->open();
    });
}

// Steps and messages still in edit are cancelled, not saved, and closed before the base ends the
// dialog on the complaints they belong to.
void TF_Reclamation::done(int result)
{
    for (Dataset* ds : {&Data1->Reclamation_Procedure, &Data1->Reclamation_SMS}) {
        tulm::widgets::runGuarded([ds] {
            if (ds->isEditing())
                ds->cancel();
            ds->close();
        });
    }
    RecordForm::done(result);
}

// The caller must already have put the step dataset in insert or edit. On return it has left that
// state, whether the dialog was accepted, refused or failed.
void TF_Reclamation::saisirEtape()
{
    Dataset& e = Data1->Reclamation_Procedure;
    try {
        TF_Cree_Procedure_Reclamation dialogue(this, e);
        // The post happens while the dialog still exists, since it is destroyed only at the end of
        // the try block.
        if (tulm::widgets::ModalRunner::run(dialogue) == QDialog::Accepted)
            e.post();
        else
            e.cancel();
    } catch (...) {
        // Tested first because the error may have come after the step had left its editing state.
        // A new step is dropped, a modified one gets its stored values back.
        if (e.isEditing())
            e.cancel();
        // Passed on after the clean-up, so the error is still reported by whoever called and does
        // not look like a plain refusal.
        throw;
    }
}

void TF_Reclamation::Debiteur_Procedure_amiable_CreeClick()
{
    Dataset& r = Data1->Reclamation;
    // A complaint counts as unsaved while it is being inserted or has no Num, which the database
    // supplies. The insert test stands before isEmpty, so someone adding the very first complaint
    // gets the message rather than silence.
    if (r.state() == Dataset::Insert || (!r.isEmpty() && r.value(u"Num"_s).isNull())) {
        Messages::information(u"Enregistrez d'abord la réclamation."_s);
        return;
    }
    // With no complaint at all there is nothing to attach a step to, and the click has no effect.
    if (r.isEmpty())
        return;
    Data1->Reclamation_Procedure.append();
    saisirEtape();
}

void TF_Reclamation::Debiteur_Procedure_amiable_ModifierClick()
{
    Dataset& e = Data1->Reclamation_Procedure;
    // Without this test edit would be called with no current step to change.
    if (!e.isActive() || e.isEmpty())
        return;
    e.edit();
    saisirEtape();
}

void TF_Reclamation::Debiteur_Procedure_amiable_SupprimerClick()
{
    Dataset& e = Data1->Reclamation_Procedure;
    // The tests run from left to right, so the user is asked to confirm only when there is a step
    // to delete.
    if (!e.isActive() || e.isEmpty() || !Messages::confirmDeletion(true))
        return;
    e.remove();
}
