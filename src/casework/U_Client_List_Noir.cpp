/*
 * Builds the black list window on the shared Data1->Client_List_Noir dataset: a grid page, and a
 * record page of four tabs bound to fields by name. The constructor only lays out widgets and
 * wires commands; showEvent then applies the user's right to edit, and done closes the extra
 * dataset that showEvent opened. Saving goes through validateRecord, which checks the required
 * fields and looks for a namesake before the base class stores the record. The debtor and control
 * imports work on the connection Data1->C1 rather than on the dataset, so each is followed by
 * rouvrir to bring the new rows into view.
 */
#include "casework/U_Client_List_Noir.h"

#include "casework/FormesCommunes.h"
#include "casework/ListeNoirStore.h"
#include "casework/U_Importer_Excel_List_Noir.h"
#include "core/U_Data1.h"
#include "core/U_T_EXEL.h"
#include "widgets/Application.h"
#include "widgets/DataGrid.h"
#include "widgets/Messages.h"
#include "widgets/ModalRunner.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QGroupBox>
#include <QMenu>
#include <QShowEvent>

using namespace Qt::StringLiterals;
using tulm::db::Dataset;
using tulm::widgets::Messages;
using tulm::widgets::ModalRunner;
using tulm::widgets::Summary;
using namespace tulm::casework;

TF_Client_List_Noir* F_Client_List_Noir = nullptr;

TF_Client_List_Noir::TF_Client_List_Noir(QWidget* owner) : RecordForm(owner, Data1->Client_List_Noir)
{
    setObjectName(u"F_Client_List_Noir"_s);
    setWindowTitle(u"Liste Noir"_s);
    setPageCaptions(u"Liste Noir"_s, u"Client"_s);
    setTabsAtBottom(true);
    nommerCommandes(*this, u"Client"_s, u"Client_List_Noir"_s);
    resize(900, 640);

    grid()->setColumns({{u"Num_Client"_s, u"N° Client"_s},
                        {u"Societe"_s, u"Societe"_s},
                        {u"Nom"_s, u"Nom"_s},
                        {u"Prenom"_s, u"Prenom"_s},
                        {u"wilaya"_s, u"wilaya"_s},
                        {u"Source1"_s, u"Source"_s}});
    grid()->setFooter(u"Num_Client"_s, Summary::Count);
    grid()->setFindPanelVisible(true);

    // --- "Général"
    auto* general = addTab(u"Général"_s);
    general->field(u"Num_Client"_s, u"N° Client"_s);
    // Shown for reference only. It stays disabled whatever the user's rights, as it is not part of
    // groupesEdition.
    editor(u"Num_Client"_s)->setEnabled(false);
    auto* g1 = general->group(QString());
    // Each box of editable fields is collected here, so that showEvent can switch them all with
    // one right. A new box left out of the list would stay editable for everyone.
    groupesEdition << boite(g1, u"G1"_s);
    g1->field(u"Societe"_s, u"Societe"_s)
        .field(u"adresse"_s, u"Adresse"_s)
        .field(u"Nom"_s, u"Nom"_s)
        .field(u"Prenom"_s, u"Prenom"_s)
        .field(u"wilaya"_s, u"Wilaya"_s)
        .field(u"activite"_s, u"Activité"_s)
        .field(u"region"_s, u"Région"_s);
    for (const QString& f : {u"Societe"_s, u"adresse"_s, u"Nom"_s, u"Prenom"_s, u"wilaya"_s, u"activite"_s,
                             u"region"_s})
        majuscules(editor(f));
    Nature = new QComboBox;
    Nature->setObjectName(u"Nature"_s);
    Nature->setProperty("dataField", u"Nature"_s);
    Nature->addItems({u"Persone Physique"_s, u"Persone Moral"_s});
    g1->widget(u"Nature"_s, Nature);
    g1->field(u"Data_Naissance"_s, u"Data_Naissance"_s);

    auto* g2 = general->group(u"Info Arab"_s);
    groupesEdition << boite(g2, u"G2"_s);
    // Layout direction passes from a widget to its children, so setting it on the group's parent
    // widget lays out the Arabic labels and fields from right to left while the other groups keep
    // theirs.
    g2->parentWidget()->setLayoutDirection(Qt::RightToLeft);
    g2->field(u"societe_AR"_s, u"المؤسسة"_s)
        .field(u"Wilaya_AR"_s, u"الولاية"_s)
        .field(u"Nom_AR"_s, u"الاسم"_s)
        .field(u"Prenom_AR"_s, u"اللقب"_s)
        .field(u"Adresse_AR"_s, u"العنوان"_s);

    // --- "Plus d'info"
    auto* plus = addTab(u"Plus d'info"_s);
    groupesEdition << groupeChamps(plus, u"Info Fiscal"_s, u"G3"_s, champsFiscaux())
                   << groupeChamps(plus, u"Info"_s, u"G4"_s,
                                   {{u"n_compte_ccp"_s, u"N° compte_ccp"_s},
                                    {u"compte_Bancaire"_s, u"compte_Bancaire"_s},
                                    {u"cle_ccp"_s, u"cle_ccp"_s}});

    // --- "Contact"
    auto* contact = addTab(u"Contact"_s);
    groupesEdition << groupeChamps(contact, u"Contact"_s, u"G5"_s,
                                   {{u"tel1"_s, u"Tel1"_s},
                                    {u"tel2"_s, u"Tel2"_s},
                                    {u"fax"_s, u"Fax"_s},
                                    {u"email"_s, u"Email"_s},
                                    {u"mobile"_s, u"Mobile"_s}})
                   << groupeChamps(contact, u"Mondataire"_s, u"G7"_s,
                                   {{u"Mondataire_Nom"_s, u"Nom"_s},
                                    {u"Mondataire_Prenom"_s, u"Prenom"_s},
                                    {u"Mondataire_Tel"_s, u"Tel"_s},
                                    {u"Mondataie_email"_s, u"Email"_s},
                                    {u"Mondataie_N_CN_PC"_s, u"N° CN/PC"_s}});

    // --- "Observation"
    addTab(u"Observation"_s)->field(u"Observation"_s, u"Observation"_s);
    // A lone editor rather than a group box, so it can't join groupesEdition; showEvent enables it
    // separately.
    editor(u"Observation"_s)->setObjectName(u"G8"_s);

    setRequired({u"Societe"_s, u"Nom"_s, u"Prenom"_s, u"adresse"_s, u"tel1"_s});
    setFirstField(u"Societe"_s);

    // --- commands
    auto* menu = addCommand(u"Recherche"_s, u"Menu"_s, [this] { MenuRecherche->popup(QCursor::pos()); });
    // The command above reads MenuRecherche only when clicked, which is why it can be added before
    // the menu exists. As a child of the command's widget, the menu is destroyed with it.
    MenuRecherche = new QMenu(menu);
    MenuRecherche->setObjectName(u"MenuRecherche"_s);
    Importer_Excel = MenuRecherche->addAction(u"Importer_Excel"_s);
    Importer_Debiteur = MenuRecherche->addAction(u"Importer_Debiteur"_s);
    Importer_Control = MenuRecherche->addAction(u"Importer_Control"_s);
    // One loop wires the three imports. The lambda copies the member pointer, since the tuples are
    // gone once the loop ends, and each click runs inside runGuarded.
    for (const auto& [action, nom, clic] :
         {std::tuple{Importer_Excel, u"Importer_Excel"_s, &TF_Client_List_Noir::Importer_ExcelClick},
          std::tuple{Importer_Debiteur, u"Importer_Debiteur"_s, &TF_Client_List_Noir::Importer_DebiteurClick},
          std::tuple{Importer_Control, u"Importer_Control"_s, &TF_Client_List_Noir::Importer_ControlClick}}) {
        action->setObjectName(nom);
        connect(action, &QAction::triggered, this, [this, clic] { tulm::widgets::runGuarded([this, clic] { (this->*clic)(); }); });
    }
    addCommand(u"cxButton3"_s, u"  Transfert vers "_s, [this] { cxButton3Click(); });

    onNoteFocus([](bool focused) { Data1->edit_observation = focused; });
}

void TF_Client_List_Noir::showEvent(QShowEvent* event)
{
    RecordForm::showEvent(event);
    // A spontaneous event comes from the window system, for example when a minimised window is
    // restored. The dataset and rights were already set up when the program showed the window.
    if (event->spontaneous())
        return;
    Data1->Prospection.open();
    // The right is read at each showing and not in the constructor, so a window shown again
    // follows its current value.
    for (QGroupBox* g : std::as_const(groupesEdition))
        if (g)
            g->setEnabled(Data1->Client_List_Noir_Modifier);
    editor(u"Observation"_s)->setEnabled(Data1->Client_List_Noir_Modifier);
}

void TF_Client_List_Noir::done(int result)
{
    // The base class finishes first; Prospection, opened in showEvent, is released after it.
    RecordForm::done(result);
    Data1->Prospection.close();
}

void TF_Client_List_Noir::validateRecord()
{
    if (!checkRequired())
        return;
    Dataset& l = dataset();
    // Only a new record is compared with the list. An existing one being modified would find
    // itself by its own name.
    if (l.state() == Dataset::Insert) {
        // The same name and first name is probably the same party typed again.
        const QVariant nom = l.value(u"Nom"_s);
        const QVariant prenom = l.value(u"Prenom"_s);
        // The question is asked only if the name pair is already listed: an unknown pair goes
        // straight to saving, and answering yes saves a second entry under the same names.
        if (ListeNoirStore::nomExiste(Data1->C1, nom, prenom)
            && !Messages::question(u"Client Existe Vous les vous Ajoutter un Autre"_s)) {
            // On a refusal the new record is dropped first, then the cursor moves to the entry
            // already listed. nom and prenom were copied beforehand because the cancelled record
            // can no longer supply them.
            cancelRecord();
            l.locate({u"Nom"_s, u"Prenom"_s}, {nom, prenom});
            return;
        }
    }
    RecordForm::validateRecord();
}

void TF_Client_List_Noir::rouvrir()
{
    // Closing and opening again runs the query afresh, so rows written outside the dataset appear.
    Dataset& l = Data1->Client_List_Noir;
    l.close();
    l.open();
}

void TF_Client_List_Noir::Importer_ExcelClick()
{
    TF_Importer_Excel_List_Noir dialogue(this);
    ModalRunner::run(dialogue);
}

void TF_Client_List_Noir::Importer_DebiteurClick()
{
    // If the import throws, the reopening is skipped and the exception reaches the runGuarded call
    // around the click.
    ListeNoirStore::importerDebiteurs(Data1->C1);
    rouvrir();
}

void TF_Client_List_Noir::Importer_ControlClick()
{
    ListeNoirStore::importerControle(Data1->C1);
    rouvrir();
}

void TF_Client_List_Noir::cxButton3Click()
{
    TF_T_EXEL exportation(this);
    exportation.ExportGridToXLSX(u"Liste_Noir"_s, grid());
}
