/*
 * Runs the staff register: one employee per record, with his leave, absences, lateness, warnings,
 * payslips, loans and advances on detail tabs. The datasets belong to the shared Data1; showEvent
 * opens them and done() closes them, leaving the employee's name and bank account behind for the
 * caller. Moving to another row recomputes the photo, the leave balance and the rest of the loan.
 * The buttons of the HR pages put a row in append or edit first, then open a dialog on it, and
 * saisir posts or cancels that row. Payslips are written by PaieStore instead. A small second
 * dialog edits the justification table used for absences.
 */
#include "backoffice/U_Personnel.h"

#include "backoffice/Commun.h"
#include "backoffice/PaieStore.h"
#include "backoffice/PersonnelStore.h"
#include "backoffice/RegleFicheDePaie.h"
#include "backoffice/RegleRH.h"
#include "backoffice/U_Ajoutter_Modifier_Salaire.h"
#include "backoffice/U_Dialogues_RH.h"
#include "backoffice/U_Fiche_De_Paie.h"
#include "core/U_Data1.h"
#include "core/U_PRINCIPAL.h"
#include "db/Dataset.h"
#include "db/Error.h"
#include "report/ReportData.h"
#include "widgets/Abort.h"
#include "widgets/Application.h"
#include "widgets/DataGrid.h"
#include "widgets/FieldEditors.h"
#include "widgets/Messages.h"
#include "widgets/ModalRunner.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include <type_traits>

using namespace Qt::StringLiterals;
using namespace tulm::backoffice;
using tulm::db::Dataset;
using tulm::db::Money;
using tulm::widgets::CommandSpec;
using tulm::widgets::DetailTab;
using tulm::widgets::Messages;
using tulm::widgets::ModalRunner;
using tulm::report::ReportDataset;
using tulm::report::RowRange;

TF_Personnel* F_Personnel = nullptr;

namespace {

// The field's name goes both into the object name and into the "dataField" property. A caller that
// moves the value itself, as for Actif below, clears the property again. The box has no parent
// yet; it gets one when it is put on a page. An empty item list is for boxes filled later.
QComboBox* liste(const QString& field, const QStringList& items, bool editable = false)
{
    auto* c = new QComboBox;
    c->setObjectName(field);
    c->setProperty("dataField", field);
    c->setEditable(editable);
    c->addItems(items);
    return c;
}

QLineEdit* boiteLecture(const QString& name)
{
    // For figures that are computed and belong to no field. The "00" stays only until the first
    // computation writes over it.
    auto* e = new QLineEdit(u"00"_s);
    e->setObjectName(name);
    e->setReadOnly(true);
    return e;
}

// Every dataset of the register, the employee first.
QList<Dataset*> jeux()
{
    // showEvent opens the datasets in this order and done() closes them in the same order, so a
    // new detail dataset must be added here to follow the register.
    TData1& d = *Data1;
    return {&d.Personnel,     &d.Personnel_Conge, &d.Personnel_Pointage, &d.Personnel_Retard,
            &d.Personnel_Avertissement, &d.Personnel_Salaire, &d.Pret, &d.Acompte, &d.Pret_Retre};
}

// "Supprimer" of an HR page: asks twice, then deletes the current row.
CommandSpec supprimer(const QString& nom, Dataset& d)
{
    // The row is tested twice: the last function enables the button, and the action asks again
    // before it puts the question. The name also serves as the right. The dataset is captured by
    // reference and has to outlive the page that holds the command.
    return CommandSpec{nom, u"Supprimer"_s,
                       [&d] {
                           if (d.isActive() && !d.isEmpty() && Messages::confirmDeletion(true))
                               d.remove();
                       },
                       nom, [&d] { return d.isActive() && !d.isEmpty(); }};
}

// The payslip grid's columns and captions.
QList<std::pair<QString, QString>> colonnesFicheDePaie()
{
    // Each pair is the field, then the caption, and the order is that of the columns. Several
    // captions differ from their field: Point1 is shown as "Point" and Total as "Total a Payer".
    return {{u"Annee"_s, u"Annee"_s},
            {u"Mois"_s, u"Mois"_s},
            {u"Point1"_s, u"Point"_s},
            {u"Heur1"_s, u"Heur"_s},
            {u"Salaire"_s, u"Salaire"_s},
            {u"Salaire_Virement"_s, u"Salaire Virement"_s},
            {u"Prime"_s, u"Prime"_s},
            {u"Retre_Point1"_s, u"Retre_Point"_s},
            {u"Retre_Heur1"_s, u"Retre_Heur"_s},
            {u"Somme_utilisateur"_s, u"S_utilisateur"_s},
            {u"Retre_Pret"_s, u"Retre_Pret"_s},
            {u"Acompte"_s, u"Acompte"_s},
            {u"Total"_s, u"Total a Payer"_s}};
}

bool ligneCourante(const Dataset& d)
{
    return d.isActive() && !d.isEmpty();
}

// A page of two detail grids side by side: the second one's page is moved
// beside the first.
void cote(const DetailTab& gauche, const DetailTab& droite)
{
    const_cast<DetailTab&>(gauche).beside(droite.page(), 1);
    droite.page()->show(); // the tab widget had hidden it as a page not shown
}

} // namespace

// The base works on Data1->Personnel, so dataset() is that shared dataset in all the methods
// below. What they read is also what the helper functions see through Data1.
TF_Personnel::TF_Personnel(QWidget* owner) : RecordForm(owner, Data1->Personnel)
{
    setObjectName(u"F_Personnel"_s);
    setWindowTitle(u"Personnel"_s);
    setPageCaptions(u"Liste des Personnels"_s, u"Personnel"_s);
    renameCommand(u"Fermer"_s, u"Quitter"_s);
    for (const auto& [standard, nom] : {std::pair{u"Ajoutter"_s, u"Personnel_Ajoutter"_s},
                                        std::pair{u"Modifier"_s, u"Personnel_Modifier"_s},
                                        std::pair{u"Supprimer"_s, u"Personnel_Supprimer"_s}}) {
        // The new name serves as the right too: "Modifier" becomes "Personnel_Modifier" and is
        // governed by the right of that name. The rename comes first, since setCommandRight asks
        // for the button by its new name.
        renameCommand(standard, nom);
        setCommandRight(nom, nom);
    }
    setRights([](const QString& r) { return droit(r); });
    addCommand({u"Personnel_Image"_s, u"Charger L'Image"_s, [this] { Personnel_ImageClick(); }, u"Personnel_Image"_s,
                [this] { return dataset().isActive() && !dataset().isEmpty(); }});
    // The command has to be added before the menu, because its button becomes the menu's parent.
    // The slot reads MenuRecherche only when clicked.
    auto* menu = addCommand(u"Recherche"_s, u"Menu"_s, [this] { MenuRecherche->popup(QCursor::pos()); });
    MenuRecherche = new QMenu(menu);
    Imprimer = MenuRecherche->addAction(u"Imprimer"_s);
    Imprimer->setObjectName(u"Imprimer"_s);
    connect(Imprimer, &QAction::triggered, this, [this] { tulm::widgets::runGuarded([this] { ImprimerClick(); }); });
    addCommand({u"B_Stat_Paie"_s, u"Stat Paie"_s, [this] { B_Stat_PaieClick(); }, u"B_Stat_Paie"_s, {}});

    // --- list page
    grid()->setColumns({{u"Num"_s, u"N°"_s},
                        {u"per"_s, u"#"_s},
                        {u"Nom"_s, u"Nom"_s},
                        {u"Prenom"_s, u"Prenom"_s},
                        {u"Pseudo"_s, u"Agence"_s},
                        {u"Prochaine_Visite_Medicale"_s, u"P_V_Medicale"_s},
                        {u"Actif"_s, u"Actif"_s}});
    grid()->setFooter(u"Num"_s, tulm::widgets::Summary::Count);
    grid()->setFindPanelVisible(true);

    // --- "Général"
    auto* general = addTab(u"Général"_s);
    general->field(u"Num"_s, u"N° "_s);
    editor(u"Num"_s)->setEnabled(false);
    general->widget(u"Titre"_s, liste(u"per"_s, {u"Mme"_s, u"Mr"_s, u"Melle"_s}));
    general->field(u"Nom"_s, u"Nom"_s).field(u"Prenom"_s, u"Prenom"_s).field(u"Pseudo"_s, u"Agence"_s);
    general->field(u"Adresse"_s, u"Adresse"_s).field(u"Code_Postal"_s, u"Code_Postal"_s);
    general->field(u"Ville"_s, u"Ville"_s).field(u"Pays"_s, u"Pays"_s).field(u"Tel"_s, u"Tel"_s);
    general->field(u"Mobile"_s, u"Mobile"_s).field(u"Email"_s, u"Email"_s).field(u"Observation"_s, u"Observation"_s);
    auto* actif = liste(u"Actif"_s, {});
    // Actif is a boolean shown as two words, so the box is taken out of the ordinary field
    // binding. The two connections below move the value by hand, one in each direction.
    actif->setProperty("dataField", QVariant());
    actif->addItem(u"Actif"_s, true);
    actif->addItem(u"Inactif"_s, false);
    general->widget(u"Etat"_s, actif);
    // Qt sends activated only for a choice made by the user, not for the setCurrentIndex below.
    // Showing a record therefore never puts it in edit, while a real choice does so before it
    // assigns the field.
    connect(actif, &QComboBox::activated, this, [this, actif](int i) {
        Dataset& p = dataset();
        if (!p.isActive() || p.isEmpty())
            return;
        if (!p.isEditing())
            p.edit();
        p[u"Actif"_s] = actif->itemData(i).toBool();
    });
    dataset().followCurrentRow(actif, [this, actif] {
        const Dataset& p = dataset();
        // Index 0 is "Actif" and 1 is "Inactif", the order in which the items were added. A null
        // value or a missing row gives -1, which leaves the box blank.
        const QVariant v = p.isActive() && !p.isEmpty() ? p.value(u"Actif"_s) : QVariant();
        actif->setCurrentIndex(v.isNull() ? -1 : (v.toBool() ? 0 : 1));
    });
    general->widget(u"Mode_Reglement"_s, liste(u"Mode_Reglement"_s, {u"Virement"_s, u"Chèque"_s, u"Especes"_s}));
    // Left empty here: showEvent fills it from the database at each showing, so that the choice
    // follows the current users.
    utilisateur = liste(u"utilisateur"_s, {});
    general->widget(u"utilisateur"_s, utilisateur);
    Image = new QLabel;
    Image->setObjectName(u"Image"_s);
    Image->setFixedSize(120, 150);
    Image->setFrameShape(QFrame::StyledPanel);
    // The photo is stretched to the 120 by 150 frame, whatever its own proportions.
    Image->setScaledContents(true);
    general->widget(u"Photo"_s, Image);

    // --- "Info_Arab"
    auto* arabe = addTab(u"Info_Arab"_s);
    arabe->setLayoutDirection(Qt::RightToLeft);
    arabe->field(u"Nom_AR"_s, u"اللقب"_s).field(u"Prenom_AR"_s, u"الاسم"_s);
    arabe->field(u"Poste_AR"_s, u"المنصب"_s).field(u"Adresse_AR"_s, u"العنوان"_s);

    // --- "Plus d'info"
    auto* plus = addTab(u"Plus d'info"_s);
    auto* civil = plus->group(u"Etat Civil"_s);
    civil->field(u"Date_Naissance"_s, u"Date_Naissance"_s).field(u"Lieu_Naissance"_s, u"Lieu_Naissance"_s);
    civil->widget(u"Situation Famillale"_s,
                  liste(u"Nationalite"_s, {u"Marié"_s, u"Célibataire"_s, u"Divorcé"_s}));
    civil->widget(u"Piece_Identite"_s, liste(u"Piece_Identite"_s, {u"CNI"_s, u"Pasport"_s, u"PC"_s}));
    civil->field(u"Num_Piece_Identite"_s, u"Num_Piece_Identite"_s)
        .field(u"Num_Securite_sociale"_s, u"Num_Securite_sociale"_s);
    auto* contrat = plus->group(u"Contrat de Travail"_s);
    contrat->field(u"Date_Entree"_s, u"Date_Entree"_s);
    contrat->widget(u"Type_Contrat"_s, liste(u"Type_Contrat"_s, {u"CDD"_s, u"CDI"_s, u"CDD TP"_s, u"CDI TP"_s}));
    for (const QString& f : {u"Contrat_Du"_s, u"Contrat_Au"_s, u"Visite_Medicale"_s, u"Prochaine_Visite_Medicale"_s,
                             u"Poste"_s, u"ID_Carte"_s, u"Zone"_s, u"RFID"_s, u"Banque"_s, u"Compte_Banque"_s,
                             u"Salaire"_s, u"Prime"_s})
        contrat->field(f, f);
    contrat->field(u"Salaire_Virement"_s, u"Salaire Virement"_s);
    contrat->field(u"Heur_Travail_Mois"_s, u"Heur_Travail_Mois"_s)
        .field(u"Nombre_Jour_Semaine"_s, u"Nombre_Jour_Semaine"_s)
        .field(u"Date_Sotrie"_s, u"Date_Sotrie"_s);

    auto droitCmd = [this](const QString& nom, const QString& caption, void (TF_Personnel::*f)()) {
        // The empty last member sets no condition on the row: adding must be possible on an empty
        // page. Whether there is an employee to add to is checked in the slot itself.
        return CommandSpec{nom, caption, [this, f] { (this->*f)(); }, nom, {}};
    };

    // --- "Congé"
    const DetailTab conge = ongletRH(nullptr, u"Congé"_s, Data1->Personnel_Conge, u"G_Conge"_s,
                                     {{u"Date_Debut"_s, u"Date_Debut"_s}, {u"Date_Fin"_s, u"Date_Fin"_s},
                                      {u"Nombre_Jour"_s, u"Nombre_Jour"_s}, {u"Reprise"_s, u"Reprise"_s},
                                      {u"Observation"_s, u"Observation"_s}},
                                     u"Conge"_s, &TF_Personnel::Conge_AjoutterClick, &TF_Personnel::Conge_ModifierClick);
    {
        // The three leave figures are no fields of the dataset. afficherConges computes them from
        // the leave rows and the payslips, so they stand in plain boxes beside the grid.
        auto* boites = new QWidget;
        auto* f = new QFormLayout(boites);
        Conge_Aquis = boiteLecture(u"Conge_Aquis"_s);
        Conge_Pris = boiteLecture(u"Conge_Pris"_s);
        Conge_Restant = boiteLecture(u"Conge_Restant"_s);
        f->addRow(u"Congé Aquis : "_s, Conge_Aquis);
        f->addRow(u"Congé Pris : "_s, Conge_Pris);
        f->addRow(u"Congé Restant : "_s, Conge_Restant);
        const_cast<DetailTab&>(conge).beside(boites, 0);
    }

    // Pages of two grids: the right-hand grid is made on a spare tab widget
    // and moved beside the left-hand one.
    auto* reserve = new QTabWidget(this);
    // Nothing shows this widget again; its pages end up beside visible grids through cote().
    reserve->hide();

    // --- "Absences": absences and lateness side by side
    const DetailTab absences =
        ongletRH(nullptr, u"Absences"_s, Data1->Personnel_Pointage, u"G_Pointage"_s,
                 {{u"Datep"_s, u"Date"_s}, {u"Justifier"_s, u"Justifier"_s}, {u"Point1"_s, u"Point"_s},
                  {u"utilisateur"_s, u"utilisateur"_s}, {u"Observation"_s, u"Observation"_s}},
                 u"Pointage"_s, &TF_Personnel::Pointage_AjoutterClick, &TF_Personnel::Pointage_ModifierClick);
    const DetailTab retards =
        ongletRH(reserve, u"Retards"_s, Data1->Personnel_Retard, u"G_Retard"_s,
                 {{u"Datep"_s, u"Date"_s}, {u"Heur1"_s, u"Nombre Retard"_s}, {u"Heur_Ariver"_s, u"Heur_Ariver"_s},
                  {u"utilisateur"_s, u"utilisateur"_s}, {u"Observation"_s, u"Observation"_s}},
                 u"Retard"_s, &TF_Personnel::Retard_AjoutterClick, &TF_Personnel::Retard_ModifierClick);
    cote(absences, retards);

    // --- "Fiche de Paie": payslips are computed once, then only deleted.
    {
        DetailTab salaires = addDetailTab(u"Fiche de Paie"_s, Data1->Personnel_Salaire, u"G_Salaire"_s);
        for (const auto& [champ, titreColonne] : colonnesFicheDePaie())
            salaires.column(champ, titreColonne);
        // The deletion has a handler of its own instead of the common supprimer(), because the
        // leave earned depends on the number of payslips and must be computed again afterwards.
        salaires.readOnly()
            .command(droitCmd(u"Salaire_Ajoutter"_s, u"Ajouter"_s, &TF_Personnel::Salaire_AjoutterClick))
            .command({u"Salaire_Supprimer"_s, u"Supprimer"_s, [this] { Salaire_SupprimerClick(); },
                      u"Salaire_Supprimer"_s, [] { return ligneCourante(Data1->Personnel_Salaire); }});
        salaires.grid()->setFooter(u"Annee"_s, tulm::widgets::Summary::Count);
        salaires.grid()->setFooter(u"Total"_s, tulm::widgets::Summary::Sum);
    }

    // --- "Avertissement"
    ongletRH(nullptr, u"Avertissement"_s, Data1->Personnel_Avertissement, u"G_Avertissement"_s,
             {{u"Datep"_s, u"Date"_s}, {u"utilisateur"_s, u"utilisateur"_s}, {u"Observation"_s, u"Observation"_s}},
             u"Avertissement"_s, &TF_Personnel::Avertissement_AjoutterClick,
             &TF_Personnel::Avertissement_ModifierClick);

    // --- "Pret & Acompte": loans with their instalments, and advances
    const DetailTab prets = addDetailTab(u"Pret && Acompte"_s, Data1->Pret, u"G_Pret"_s)
                                .column(u"Datep"_s, u"Date"_s)
                                .column(u"Montant"_s, u"Montant"_s)
                                .column(u"Nombre_Ech"_s, u"Nombre_Ech"_s)
                                .column(u"Montant_Ech"_s, u"Montant_Ech"_s)
                                .column(u"utilisateur"_s, u"utilisateur"_s)
                                .readOnly()
                                .command(droitCmd(u"Ajouter_Pret"_s, u"Ajouter"_s, &TF_Personnel::Ajouter_PretClick))
                                .command(supprimer(u"Supprimer_Pret"_s, Data1->Pret));
    // The instalments have no buttons: they are withheld by the payslips, which is why
    // Salaire_AjoutterClick reads this dataset again after its work.
    const DetailTab retenues = addDetailTab(reserve, u"Retenues"_s, Data1->Pret_Retre, u"G_Pret_Retre"_s)
                                   .column(u"Annee"_s, u"Annee"_s)
                                   .column(u"Mois"_s, u"Mois"_s)
                                   .column(u"Montant_Ech"_s, u"Montant_Ech"_s)
                                   .readOnly();
    {
        Reste_Pret = boiteLecture(u"Reste_Pret"_s);
        auto* reste = new QFormLayout;
        reste->addRow(u"Reste"_s, Reste_Pret);
        // QLayout itself offers no addLayout, hence the cast. It is not checked at run time and
        // relies on the page of a detail tab having a vertical box layout.
        static_cast<QVBoxLayout*>(retenues.page()->layout())->addLayout(reste);
    }
    const DetailTab acomptes =
        addDetailTab(reserve, u"Acompte"_s, Data1->Acompte, u"G_Acompte"_s)
            .column(u"Annee"_s, u"Annee"_s)
            .column(u"Mois"_s, u"Mois"_s)
            .column(u"Datep"_s, u"Date"_s)
            .column(u"Montant_Acompte"_s, u"Montant_Acompte"_s)
            .readOnly()
            .command(droitCmd(u"Ajouter_Acompte"_s, u"Ajouter"_s, &TF_Personnel::Ajouter_AcompteClick))
            .command(supprimer(u"Supprimer_Acompte"_s, Data1->Acompte));
    // Both pages go beside the loans, the instalments first and the advances after them, so one
    // tab shows all three grids.
    cote(prets, retenues);
    cote(prets, acomptes);

    setFirstField(u"per"_s);
    onNoteFocus([](bool focused) { Data1->edit_observation = focused; });

    // These links come last, because their callbacks write into the photo, leave and loan boxes
    // made above. The leave balance hangs on two datasets besides the employee, and the rest of
    // the loan on two others. A change of employee can run the same method several times; each run
    // starts again from the rows, so repeating it adds nothing up.
    dataset().followCurrentRow(this, [this] {
        afficherPhoto();
        afficherConges();
    });
    Data1->Personnel_Conge.followCurrentRow(this, [this] { afficherConges(); });
    Data1->Personnel_Salaire.followCurrentRow(this, [this] { afficherConges(); });
    Data1->Pret.followCurrentRow(this, [this] { afficherReste(); });
    Data1->Pret_Retre.followCurrentRow(this, [this] { afficherReste(); });
    resize(1000, 680);
}

// Builds an HR page with three commands named from the prefix: "Conge" gives Conge_Ajoutter,
// Conge_Modifier and Conge_Supprimer, and each name is also the right. Without a tab widget the
// page becomes a tab of the form; with one, it is made there for cote() to move. The grid is
// read-only because changes go through the dialogs. Modifying needs a current row, adding does
// not.
DetailTab TF_Personnel::ongletRH(QTabWidget* onglets, const QString& titre, Dataset& d, const QString& grille,
                                 const QList<std::pair<QString, QString>>& colonnes, const QString& prefixe,
                                 void (TF_Personnel::*ajouter)(), void (TF_Personnel::*modifier)())
{
    DetailTab t = onglets ? addDetailTab(onglets, titre, d, grille) : addDetailTab(titre, d, grille);
    for (const auto& [champ, titreColonne] : colonnes)
        t.column(champ, titreColonne);
    const QString nomAjouter = prefixe + u"_Ajoutter"_s;
    const QString nomModifier = prefixe + u"_Modifier"_s;
    t.readOnly()
        .command({nomAjouter, u"Ajouter"_s, [this, ajouter] { (this->*ajouter)(); }, nomAjouter, {}})
        .command({nomModifier, u"Modifier"_s, [this, modifier] { (this->*modifier)(); }, nomModifier,
                  [&d] { return d.isActive() && !d.isEmpty(); }})
        .command(supprimer(prefixe + u"_Supprimer"_s, d));
    return t;
}

void TF_Personnel::showEvent(QShowEvent* event)
{
    RecordForm::showEvent(event);
    // Restoring the window from the system is no new showing: the datasets are still open and
    // nothing is read again.
    if (event->spontaneous())
        return;
    // Only closed datasets are opened, so one that is already open keeps its current row.
    for (Dataset* d : jeux())
        if (!d->isActive())
            d->open();
    // Clearing and refilling the list changes its current index. With the signals blocked, until
    // the method returns, that cannot pass for a change made by the user.
    const QSignalBlocker b(utilisateur);
    utilisateur->clear();
    utilisateur->addItems(PersonnelStore::utilisateurs(Data1->C1));
    refreshCommands();
    // The computed boxes are brought up to date once more, now that all the datasets they draw on
    // are open.
    afficherPhoto();
    afficherConges();
    afficherReste();
}

bool TF_Personnel::employeActif() const
{
    // An employee whose record is being edited does not count as active, so a loan, an advance or
    // a payslip has to wait until the record is saved or given up. A null Actif reads as false.
    const Dataset& p = dataset();
    return p.isActive() && !p.isEmpty() && !p.isEditing() && p.value(u"Actif"_s).toBool();
}

QString TF_Personnel::cheminPhoto() const
{
    const Dataset& p = dataset();
    // Without a number there is no path to build. The callers take the empty string as "no photo".
    if (!p.isActive() || p.isEmpty() || p.value(u"Num"_s).isNull())
        return {};
    return cheminImage(u"Image_Personel"_s, p.value(u"Num"_s).toLongLong());
}

void TF_Personnel::afficherPhoto()
{
    const QString photo = cheminPhoto();
    if (!photo.isEmpty() && QFileInfo::exists(photo))
        Image->setPixmap(QPixmap(photo));
    else
        Image->clear();
}

void TF_Personnel::afficherConges()
{
    // Leave earned rests on the number of payslips, leave taken on the sum of Nombre_Jour over the
    // leave rows. With 4 payslips and leaves of 2 and 3 days, conges is called with 4 and 5. A
    // null day count adds 0, and a closed dataset counts as no rows.
    const Dataset& salaires = Data1->Personnel_Salaire;
    const Dataset& c = Data1->Personnel_Conge;
    const int fiches = salaires.isActive() ? salaires.recordCount() : 0;
    qint64 pris = 0;
    if (c.isActive()) {
        const int i = c.fieldIndex(u"Nombre_Jour");
        for (int row = 0; row < c.recordCount(); ++row)
            pris += c.value(row, i).toLongLong();
    }
    const Conges total = conges(fiches, pris);
    Conge_Aquis->setText(demiJoursEnTexte(total.demiJoursAcquis));
    Conge_Pris->setText(demiJoursEnTexte(total.demiJoursPris));
    Conge_Restant->setText(demiJoursEnTexte(total.restant()));
    // The box may still be red from the employee shown before, so the ordinary colour is taken
    // from the form's palette and not from the box. The property keeps the same answer in a form
    // that can be read without looking at the colour.
    QPalette pal = Conge_Restant->palette();
    pal.setColor(QPalette::Base, total.negatif() ? QColor(Qt::red) : palette().color(QPalette::Base));
    Conge_Restant->setPalette(pal);
    Conge_Restant->setProperty("negatif", total.negatif());
}

void TF_Personnel::afficherReste()
{
    const Dataset& p = Data1->Pret;
    // Without a loan the box is emptied, which sets it apart from a loan with nothing left to pay.
    if (!p.isActive() || p.isEmpty()) {
        Reste_Pret->clear();
        return;
    }
    const Dataset& r = Data1->Pret_Retre;
    // The instalments are gathered from the rows of the current loan, leaving out null amounts.
    // For a loan of 30000 with two instalments of 5000, restePret gets 30000 and the list 5000,
    // 5000. A null loan amount goes in as a zero Money.
    QList<Money> echeances;
    if (r.isActive()) {
        const int i = r.fieldIndex(u"Montant_Ech");
        for (int row = 0; row < r.recordCount(); ++row) {
            const QVariant v = r.value(row, i);
            if (!v.isNull())
                echeances << v.value<Money>();
        }
    }
    const Money montant = p.value(u"Montant"_s).isNull() ? Money() : p.value(u"Montant"_s).value<Money>();
    Reste_Pret->setText(restePret(montant, echeances).toString());
}

// --- the employee ---------------------------------------------------------------------

void TF_Personnel::addRecord()
{
    // The base has to start the new record first: a field can only be given its default once there
    // is a row to write to.
    RecordForm::addRecord();
    dataset()[u"Mode_Reglement"_s] = u"Virement"_s;
}

void TF_Personnel::validateRecord()
{
    try {
        RecordForm::validateRecord();
    } catch (...) {
        // Not saved; the record stays in edit.
    }
}

void TF_Personnel::cancelRecord()
{
    // Whatever the base throws while cancelling ends here and does not reach the button.
    try {
        RecordForm::cancelRecord();
    } catch (...) {
    }
}

void TF_Personnel::Personnel_ImageClick()
{
    // The photo is a file named from the employee's number, not a field. The record is therefore
    // neither edited nor posted, and an employee without a number cannot be given one.
    const QString photo = cheminPhoto();
    if (photo.isEmpty())
        return;
    const QString choisi = Messages::instance().chooseOpenFile(u"Charger L'Image"_s, QString(), u"*.jpg"_s);
    if (choisi.isEmpty())
        return;
    // The file has to be in place before the display is refreshed, since afficherPhoto reads it
    // from that path.
    copierImage(choisi, photo);
    afficherPhoto();
}

void TF_Personnel::ImprimerClick()
{
    imprimerParChoix(
        this,
        [] {
            // The employee goes in as his current row alone, because Personnel holds the whole
            // register, while the detail datasets go in with all their rows. Payslips and
            // instalments are not part of this print.
            Donnees d{ReportDataset::fromDataset(u"B_Personnel"_s, Data1->Personnel, RowRange::CurrentRow)};
            for (const auto& [nom, jeu] : {std::pair{u"B_Personnel_Conge"_s, &Data1->Personnel_Conge},
                                           std::pair{u"B_Personnel_Pointage"_s, &Data1->Personnel_Pointage},
                                           std::pair{u"B_Personnel_Retard"_s, &Data1->Personnel_Retard},
                                           std::pair{u"B_Personnel_Avertissement"_s, &Data1->Personnel_Avertissement},
                                           std::pair{u"B_Pret"_s, &Data1->Pret},
                                           std::pair{u"B_Acompte"_s, &Data1->Acompte}})
                d.push_back(ReportDataset::fromDataset(nom, *jeu, RowRange::AllRows));
            return d;
        },
        [this] {
            QMap<QString, QImage> images;
            const QString photo = cheminPhoto();
            QImage image;
            // The image is added only when the file really loads; with an absent or unreadable
            // photo the map stays empty.
            if (!photo.isEmpty() && image.load(photo))
                images.insert(u"Image1"_s, image);
            return images;
        });
}

// --- the HR records ---------------------------------------------------------------------

void TF_Personnel::saisir(Dataset& d, QDialog& dialogue, const std::function<bool()>& avantPost)
{
    // The dataset comes in with its row already in append or edit, and the dialog works on that
    // pending row. Closing it without OK gives the row up. After OK, avantPost fills in what is
    // computed and can answer false to give the row up as well; it may be empty, and then the row
    // is posted as it stands. The tests of isEditing allow for a row that is no longer pending by
    // then.
    if (ModalRunner::run(dialogue) != QDialog::Accepted) {
        if (d.isEditing())
            d.cancel();
        return;
    }
    try {
        if (avantPost && !avantPost()) {
            d.cancel();
            return;
        }
        if (d.isEditing())
            d.post();
    } catch (...) {
        // A refused record is given up without a word.
        if (d.isEditing())
            d.cancel();
    }
}

namespace {

// A new HR row of the current employee, stamped with the user and today.
void nouvelleLigne(Dataset& d, bool stamp)
{
    // The row is only begun here; saisir posts or cancels it after the dialog. Num ties it to the
    // employee. With stamp false, the user and the date are left unset.
    d.append();
    d[u"Num"_s] = Data1->Personnel.value(u"Num"_s);
    if (stamp) {
        d[u"utilisateur"_s] = Data1->currentUser();
        d[u"Datep"_s] = Data1->GetDateServer();
    }
}

bool employeCourant()
{
    // Asks less than employeActif: an inactive employee passes. Leave, absences, lateness and
    // warnings can thus still be entered for him, while loans, advances and payslips cannot.
    const Dataset& p = Data1->Personnel;
    return p.isActive() && !p.isEmpty() && !p.value(u"Num"_s).isNull();
}

// The points of the absence being entered.
bool points()
{
    // Passed to saisir as its last step before the post, because the result depends on the date
    // and on the Justifier tick, and the dialog can change both. The justification table is read
    // again from the database at each call. The answer is always true, so this step never holds
    // back the post.
    Dataset& a = Data1->Personnel_Pointage;
    a[u"Point1"_s] = pointsAbsence(PersonnelStore::joursJustification(Data1->C1), a.value(u"Datep"_s).toDate(),
                                   a.value(u"Justifier"_s).toBool());
    return true;
}

} // namespace

// A new row of the employee's HR record, through its dialog.
template <typename Dialogue>
void TF_Personnel::ajouterLigne(Dataset& d, bool stamp, const std::function<bool()>& avantPost)
{
    if (!employeCourant())
        return;
    nouvelleLigne(d, stamp);
    // An absence starts out as justified. The value is written between the append and the dialog,
    // so that the dialog opens on it.
    if (&d == &Data1->Personnel_Pointage)
        d[u"Justifier"_s] = true;
    Dialogue dialogue(this);
    saisir(d, dialogue, avantPost);
}

// The current row of an HR record, changed through its dialog; the user who
// changes it signs it (`signe`).
template <typename Dialogue>
void TF_Personnel::modifierLigne(Dataset& d, bool signe, const std::function<bool()>& avantPost)
{
    if (!ligneCourante(d))
        return;
    // The row goes into edit before the dialog is made, as saisir expects it to be pending.
    d.edit();
    Dialogue dialogue(this);
    // Only the leave dialog has compterJours. The constexpr test keeps the call from being
    // compiled for the other dialogs, which would not build with it.
    if constexpr (std::is_same_v<Dialogue, TF_Ajoutter_Modifier_Conge>)
        dialogue.compterJours();
    // The signature is written after OK, in the same post as the changes; a cancelled dialog
    // therefore leaves the former user in place. The caller's own step comes after it, and its
    // answer decides on the post.
    saisir(d, dialogue, [&d, signe, avantPost] {
        if (signe)
            d[u"utilisateur"_s] = Data1->currentUser();
        return !avantPost || avantPost();
    });
}

void TF_Personnel::Conge_AjoutterClick()
{
    // Leave is entered without a stamp and changed without a signature, unlike the other three HR
    // records below, which pass true in both cases.
    ajouterLigne<TF_Ajoutter_Modifier_Conge>(Data1->Personnel_Conge, false);
}

void TF_Personnel::Conge_ModifierClick()
{
    modifierLigne<TF_Ajoutter_Modifier_Conge>(Data1->Personnel_Conge, false);
}

void TF_Personnel::Pointage_AjoutterClick()
{
    // The stamp gives Datep the server's date, so points finds a date even when the user leaves it
    // untouched.
    ajouterLigne<TF_Ajoutter_Modifier_Pointage>(Data1->Personnel_Pointage, true, points);
}

void TF_Personnel::Pointage_ModifierClick()
{
    modifierLigne<TF_Ajoutter_Modifier_Pointage>(Data1->Personnel_Pointage, true, points);
}

void TF_Personnel::Retard_AjoutterClick()
{
    ajouterLigne<TF_Ajoutter_Modifier_Retard>(Data1->Personnel_Retard, true);
}

void TF_Personnel::Retard_ModifierClick()
{
    modifierLigne<TF_Ajoutter_Modifier_Retard>(Data1->Personnel_Retard, true);
}

void TF_Personnel::Avertissement_AjoutterClick()
{
    ajouterLigne<TF_Ajoutter_Modifier_Avertissement>(Data1->Personnel_Avertissement, true);
}

void TF_Personnel::Avertissement_ModifierClick()
{
    modifierLigne<TF_Ajoutter_Modifier_Avertissement>(Data1->Personnel_Avertissement, true);
}

void TF_Personnel::Ajouter_PretClick()
{
    // Three cases are refused, but only the inactive employee gets a message: without a row, or
    // with the record in edit, the method ends silently. The trim removes the space left over when
    // one of the two names is empty.
    if (!employeActif()) {
        const Dataset& p = dataset();
        if (p.isActive() && !p.isEmpty() && !p.isEditing())
            Messages::warning(pretRefuseInactif(
                QString(p.value(u"Nom"_s).toString() + u" "_s + p.value(u"Prenom"_s).toString()).trimmed()));
        return;
    }
    const QVariant num = dataset().value(u"Num"_s);
    // The last loan is asked of the database, not of the grid. The grid is moved onto it before
    // the decision, so a refusal leaves the loan concerned in view. All this happens before the
    // append, so there is no pending row to give up.
    const auto dernier = PersonnelStore::dernierPret(Data1->C1, num);
    Dataset& d = Data1->Pret;
    if (dernier) {
        d.locate(u"Datep"_s, dernier->date);
        if (pretRefuse(dernier->reste))
            return;
    }
    nouvelleLigne(d, true);
    TF_Ajouttrt_Modifier_Pret dialogue(this);
    // The instalment is computed from the amount and the number of instalments typed, a null
    // amount counting as zero. When montantEcheance gives no result, false makes saisir cancel the
    // loan; otherwise the instalment is stored in the same post as the loan.
    saisir(d, dialogue, [&d] {
        const Money montant = d.value(u"Montant"_s).isNull() ? Money() : d[u"Montant"_s].toMoney();
        const auto echeance = montantEcheance(montant, d.value(u"Nombre_Ech"_s).toInt());
        if (!echeance)
            return false;
        d[u"Montant_Ech"_s] = *echeance;
        return true;
    });
}

void TF_Personnel::Ajouter_AcompteClick()
{
    if (!employeActif())
        return;
    Dataset& d = Data1->Acompte;
    // Read once, so that the row and the dialog start from the same date.
    const QDate aujourdhui = Data1->GetDateServer();
    d.append();
    d[u"Num"_s] = dataset().value(u"Num"_s);
    d[u"utilisateur"_s] = Data1->currentUser();
    d[u"Datep"_s] = aujourdhui;
    TF_Ajoutter_Modifier_Acompte dialogue(aujourdhui, this);
    // The dialog's boxes are read here and copied to the row by hand. Nothing is copied until
    // lireAcompte has accepted the year, the month and the amount together; a refusal makes saisir
    // cancel the row. The date from the dialog replaces the one set above.
    saisir(d, dialogue, [&d, &dialogue] {
        const auto acompte = lireAcompte(dialogue.Annee->text(), dialogue.Mois->currentData().toInt(),
                                         Money::parse(dialogue.Montant->text()));
        if (!acompte)
            return false;
        d[u"Datep"_s] = dialogue.D->date();
        d[u"Annee"_s] = acompte->annee;
        d[u"Mois"_s] = acompte->mois;
        d[u"Montant_Acompte"_s] = acompte->montant;
        return true;
    });
}

// --- payslips ------------------------------------------------------------------------------

void TF_Personnel::Salaire_AjoutterClick()
{
    if (!employeActif())
        return;
    TF_Ajoutter_Modifier_Salaire dialogue(this);
    // No row is pending during this dialog, unlike on the HR pages: it only asks for the year and
    // the month, and PaieStore writes the payslip itself. The entries can therefore be refused
    // below without anything to cancel.
    if (ModalRunner::run(dialogue) != QDialog::Accepted)
        return;
    const auto annee = lireAnnee(dialogue.Annee->text());
    if (!annee) {
        Messages::critical(u"L'année « %1 » n'est pas valide : saisissez un nombre entier."_s.arg(dialogue.Annee->text()));
        return;
    }
    const int mois = dialogue.Mois->currentData().toInt();
    // With nothing chosen, the item data turns into 0 and is refused here, like anything else
    // outside 1 to 12.
    if (mois < 1 || mois > 12) {
        Messages::critical(u"Choisissez le mois."_s);
        return;
    }
    const Dataset& p = dataset();
    // A field left empty in the record counts as a zero amount, so the payslip can be computed for
    // an employee without a bonus.
    auto montant = [&p](const QString& champ) {
        const QVariant v = p.value(champ);
        return v.isNull() ? Money() : v.value<Money>();
    };
    const PaieStore::Employe employe{p.value(u"Num"_s), p.value(u"utilisateur"_s).toString(), montant(u"Salaire"_s),
                                     montant(u"Prime"_s), montant(u"Salaire_Virement"_s)};
    // Stays invalid when the payslip is refused, and the loan grid is then not moved.
    QDate pret;
    try {
        pret = PaieStore::ajouterFiche(Data1->C1, employe, *annee, mois).datePret;
    } catch (const tulm::db::Error& e) {
        // Refused (a payslip of that month is there already, or the database
        // would not have it): nothing was written, and the user is told why.
        Messages::critical(ficheRefusee(*annee, mois, e.isUniqueViolation(), e.message()));
    }
    // The page shows the loan the instalment was taken from.
    if (pret.isValid())
        Data1->Pret.locate(u"Datep"_s, pret);
    // ajouterFiche writes straight to the database, past these datasets, so both are read again.
    // After a refusal the steps below run too: when a payslip for that month, say 3 of 2024, is
    // there already, the locate puts the grid on it.
    Data1->Pret_Retre.refresh();
    Dataset& salaires = Data1->Personnel_Salaire;
    salaires.refresh();
    salaires.locate({u"Annee"_s, u"Mois"_s}, {*annee, mois});
    // One more payslip raises the leave earned, and a withheld instalment lowers the rest of the
    // loan.
    afficherConges();
    afficherReste();
}

void TF_Personnel::Salaire_SupprimerClick()
{
    Dataset& d = Data1->Personnel_Salaire;
    // The balance is computed again in either case; when the deletion is declined, it comes out
    // the same.
    if (ligneCourante(d) && Messages::confirmDeletion(true))
        d.remove();
    afficherConges();
}

void TF_Personnel::B_Stat_PaieClick()
{
    TF_Fiche_De_Paie listing(this);
    ModalRunner::run(listing);
}

// --- closing ------------------------------------------------------------------------------

void TF_Personnel::done(int result)
{
    // The order counts. A pending edit is dropped first, so the values read below are those of the
    // saved record. The name and the account are read while the dataset is still open, and the
    // datasets are closed last.
    Dataset& p = dataset();
    if (p.isEditing())
        tulm::widgets::runGuarded([&p] { p.cancel(); });
    const bool courant = p.isActive() && !p.isEmpty();
    // Written whatever the result code, so closing the register in any way picks the current
    // employee. Without one, both values are emptied and an earlier pick does not linger.
    Data1->BENEFICIAIRE =
        courant ? p.value(u"Nom"_s).toString() + u" "_s + p.value(u"Prenom"_s).toString() : QString();
    Data1->Num_COMPTE_BENEFICIAIRE = courant ? p.value(u"Compte_Banque"_s).toString() : QString();
    RecordForm::done(result);
    for (Dataset* d : jeux())
        d->close();
}

// --- weekday justification ------------------------------------------------------------------

TF_Jour_Justification::TF_Jour_Justification(QWidget* owner) : QDialog(owner)
{
    // The grid edits Data1->Jour_Justification directly: each row is a day with two counts, for
    // justified and for unjustified absences. There is no save button, since done() posts a row
    // that is still pending.
    setObjectName(u"F_Jour_Justification"_s);
    setWindowTitle(u"Jour Justification"_s);
    Dataset& j = Data1->Jour_Justification;
    auto* grid = new tulm::widgets::DataGrid(&j, this);
    grid->setObjectName(u"Grid"_s);
    grid->setColumns({{u"Jour"_s, u"Jour"_s},
                      {u"Nombre_Jour_Justifier"_s, u"Nombre Jour Justifier"_s},
                      {u"Nombre_Jour_Non_Justifier"_s, u"Nombre Jour Non Justifier"_s}});
    // The day identifies the row; only the two counts are meant to be typed.
    grid->setColumnReadOnly(u"Jour"_s);
    grid->setEnterMovesToNextCell(true);
    auto* fermer = new QPushButton(u"Fermer"_s);
    fermer->setObjectName(u"Fermer"_s);
    // Enter moves from cell to cell in the grid, so it must not press this button and close the
    // dialog.
    fermer->setAutoDefault(false);
    connect(fermer, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid, 1);
    auto* bas = new QHBoxLayout;
    bas->addStretch(1);
    bas->addWidget(fermer);
    layout->addLayout(bas);
    resize(520, 320);
}

TF_Jour_Justification::~TF_Jour_Justification() = default;

void TF_Jour_Justification::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only a real showing opens the table; when the window is merely restored, it is still open.
    if (!event->spontaneous())
        Data1->Jour_Justification.open();
}

void TF_Jour_Justification::done(int result)
{
    Dataset& j = Data1->Jour_Justification;
    // Closing keeps what was typed, where the register's own done() drops it. When the post fails,
    // runGuarded answers false and the row is cancelled, so the dialog can still close and the
    // dataset is not closed with a pending row.
    if (j.isEditing() && !tulm::widgets::runGuarded([&j] { j.post(); }))
        j.cancel();
    QDialog::done(result);
    j.close();
}
