/*
 * Keeps the register of cheques handed in: a list limited to a period, an entry page for one
 * cheque, export of the grid and a printed slip. The dataset built first carries the numbering,
 * reminder-date and signature rules in its hooks, so they apply to whatever posts through it.
 * Showing the window fetches the server date and opens the shared accounts table before reloading
 * the list; closing it closes that table again. Each change of current row recomputes the commands
 * and the logo, because both depend on the cheque displayed.
 */
#include "backoffice/U_REMISE_DE_CHEQUE_NATIXIS.h"

#include "backoffice/Commun.h"
#include "core/ReportFolders.h"
#include "core/U_Data1.h"
#include "core/U_T_EXEL.h"
#include "db/Dataset.h"
#include "report/ReportData.h"
#include "widgets/Application.h"
#include "widgets/DataGrid.h"
#include "widgets/FieldEditors.h"
#include "widgets/Messages.h"
#include "widgets/UpperCaseValidator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace tulm::backoffice;
using tulm::db::Dataset;
using tulm::report::ReportDataset;
using tulm::report::RowRange;

TF_REMISE_DE_CHEQUE_NATIXIS* F_REMISE_DE_CHEQUE_NATIXIS = nullptr;

namespace {

const QString Table = u"REMISE_DE_CHEQUE_NATIXIS"_s;

// The register's own query, owned by the window once it is made.
Dataset& nouvelleRequete()
{
    // Built on the heap without a parent because the base class needs it before the window itself
    // exists; the constructor body then makes the window its owner.
    auto* d = new Dataset(Data1->C1, Table);
    tulm::core::defineDataset(*d);
    // Both bounds are inclusive, so a cheque dated on the last day of the period is listed. A
    // cheque whose date_reglement is moved outside the period drops out at the next reload.
    d->setSql(u"select * from REMISE_DE_CHEQUE_NATIXIS where date_reglement >= :D1 and date_reglement <= :D2 "
              "order by Num"_s);
    d->afterInsert([](Dataset& c) {
        c[u"utilisateur"_s] = Data1->currentUser();
        c[u"date_reglement"_s] = Data1->GetDateServer();
        c[u"regler"_s] = false;
    });
    // The number is drawn at post, so an insertion that is cancelled asks for none. On a new row
    // the settling user is recorded only if regler is true, since the default false set at
    // insertion is not a settlement; on an existing row a change either way is signed.
    d->beforePost([](Dataset& c) {
        if (c.state() == Dataset::Insert) {
            const qint64 num = Data1->nextNumber(Table, u"Num"_s);
            c[u"Num"_s] = num;
            c[u"Num_Code"_s] = numCodeCheque(Data1->GetDateServer(), num);
        }
        // Recomputed at each post, so it follows a corrected date_reglement and overwrites
        // whatever the field held.
        c[u"Date_Rappel"_s] = dateRappelCheque(c.value(u"date_reglement"_s).toDate());
        // Who settled (or unsettled) the cheque, as for payments.
        if (c.isModified(u"regler"_s) && (c.state() == Dataset::Edit || c.value(u"regler"_s).toBool()))
            c[u"utilisateur_regler"_s] = Data1->currentUser();
    });
    return *d;
}

} // namespace

TF_REMISE_DE_CHEQUE_NATIXIS::TF_REMISE_DE_CHEQUE_NATIXIS(QWidget* owner) : RecordForm(owner, nouvelleRequete())
{
    dataset().setParent(this); // after the grid and the editors: they go first
    setObjectName(u"F_REMISE_DE_CHEQUE_NATIXIS"_s);
    setWindowTitle(u"F_REMISE_DE_CHEQUE"_s);
    setPageCaptions(u"Liste des cheque"_s, u"Cheque"_s);
    // The later calls for rights and visibility use these new names, so a name changed here must
    // be changed there too.
    renameCommand(u"Fermer"_s, u"Quitter"_s);
    renameCommand(u"Ajoutter"_s, u"REMISE_DE_CHEQUE_Ajoutter"_s);
    renameCommand(u"Modifier"_s, u"REMISE_DE_CHEQUE_Modifier"_s);
    renameCommand(u"Supprimer"_s, u"REMISE_DE_CHEQUE_Supprimer"_s);
    addCommand(u"Imprimer_REMISE_DE_CHEQUE"_s, u"Imprimer"_s, [this] { ImprimerClick(); });

    // --- the period over the list
    auto* titre = new QLabel(u"REMISE_DE_CHEQUE  "_s);
    titre->setObjectName(u"Titre"_s);
    QHBoxLayout* barre = barrePeriode(this, D1, D2, [this] { B_FilterClick(); });
    auto* exporter = new QPushButton(u"  Transfert vers "_s);
    exporter->setObjectName(u"cxButton3"_s);
    exporter->setAutoDefault(false);
    connect(exporter, &QPushButton::clicked, this, [this] { tulm::widgets::runGuarded([this] { ExporterClick(); }); });
    barre->addWidget(exporter);
    // The cast is unchecked: it relies on the grid's parent having a vertical layout. Both
    // insertions go to position 0, the title last, which gives title, period bar, then grid.
    auto* liste = static_cast<QVBoxLayout*>(grid()->parentWidget()->layout());
    liste->insertLayout(0, barre);
    liste->insertWidget(0, titre);

    grid()->setColumns({{u"Num_Code"_s, u"Num_Code"_s},
                        {u"Etabissement_payeur"_s, u"Etabissement_payeur"_s},
                        {u"Lieu_de_paiement"_s, u"Lieu_de_paiement"_s},
                        {u"Nom_du_tireur"_s, u"Nom_du_tireur"_s},
                        {u"N_de_cheque"_s, u"N° de cheque"_s},
                        {u"Montant"_s, u"Montant"_s},
                        {u"date_reglement"_s, u"date_reglement"_s},
                        {u"Date_Rappel"_s, u"Date_Rappel"_s},
                        {u"regler"_s, u"regler"_s},
                        {u"utilisateur"_s, u"utilisateur"_s},
                        {u"utilisateur_regler"_s, u"utilisateur_regler"_s}});
    grid()->setFindPanelVisible(true);
    grid()->setFooter(u"Num_Code"_s, tulm::widgets::Summary::Count);
    grid()->setFooter(u"Montant"_s, tulm::widgets::Summary::Sum);
    // The style compares against m_aujourdhui, which showEvent sets before it reloads the list;
    // unsettled cheques judged late get a pale red background.
    grid()->setRowStyle([this](const tulm::db::RowView& r) {
        tulm::widgets::RowStyle s;
        if (chequeEnRetard(r.value(u"Date_Rappel"_s).toDate(), r.value(u"regler"_s).toBool(), m_aujourdhui))
            s.background = QColor(255, 223, 223);
        return s;
    });

    // --- the cheque
    auto* page = addTab(u"Cheque"_s);
    page->field(u"Num_Code"_s, u"N° "_s);
    editor(u"Num_Code"_s)->setEnabled(false);
    auto* groupe = page->group(QString());
    Groupe_Cheque = static_cast<QGroupBox*>(groupe->parentWidget());
    Groupe_Cheque->setObjectName(u"Groupe_Cheque"_s);
    for (const QString& f : {u"Etabissement_payeur"_s, u"Lieu_de_paiement"_s, u"N_de_cheque"_s, u"Nom_du_tireur"_s,
                             u"date_reglement"_s, u"Montant"_s, u"Date_Rappel"_s})
        groupe->field(f, f);
    // Display only, as the value is derived from date_reglement when the row is posted.
    editor(u"Date_Rappel"_s)->setEnabled(false);
    LIBELE_COMPTE = new QComboBox;
    LIBELE_COMPTE->setObjectName(u"LIBELE_COMPTE"_s);
    LIBELE_COMPTE->setProperty("dataField", u"LIBELE_COMPTE"_s);
    groupe->widget(u"Compte"_s, LIBELE_COMPTE);
    Logo = new QLabel;
    Logo->setObjectName(u"Logo"_s);
    Logo->setFixedSize(160, 80);
    Logo->setAlignment(Qt::AlignCenter);
    groupe->widget(Logo);
    // Typed in capitals.
    for (const QString& f : {u"Etabissement_payeur"_s, u"Lieu_de_paiement"_s}) {
        // The validator is a child of its editor and is destroyed with it.
        auto* e = static_cast<QLineEdit*>(editor(f));
        e->setValidator(new tulm::widgets::UpperCaseValidator(e));
    }
    // Placed on the page and not in Groupe_Cheque: disabling a group box disables its children,
    // and this box must be able to stay active while the rest of the cheque is locked.
    page->field(u"regler"_s, u"  Regler"_s);
    REMISE_DE_CHEQUE_Regler = static_cast<QCheckBox*>(editor(u"regler"_s));
    REMISE_DE_CHEQUE_Regler->setObjectName(u"REMISE_DE_CHEQUE_Regler"_s);
    setRequired({u"Etabissement_payeur"_s, u"Lieu_de_paiement"_s, u"N_de_cheque"_s, u"Nom_du_tireur"_s,
                 u"date_reglement"_s, u"Montant"_s});
    setFirstField(u"Etabissement_payeur"_s);
    setRights([](const QString& r) { return droit(r); });
    for (const QString& c : {u"REMISE_DE_CHEQUE_Ajoutter"_s, u"REMISE_DE_CHEQUE_Modifier"_s,
                             u"REMISE_DE_CHEQUE_Supprimer"_s, u"Imprimer_REMISE_DE_CHEQUE"_s})
        setCommandRight(c, c);

    dataset().setParam(u"D1"_s, D1->date());
    dataset().setParam(u"D2"_s, D2->date());
    dataset().followCurrentRow(this, [this] {
        appliquerDroits();
        afficherLogo();
    });
    resize(1000, 600);
}

QString TF_REMISE_DE_CHEQUE_NATIXIS::cheminModele()
{
    const QString chemin = tulm::core::ReportFolders::fixedTemplatePath(u"REMISE DE CHEQUE"_s);
    return QFileInfo::exists(chemin) ? chemin : QString();
}

QStringList TF_REMISE_DE_CHEQUE_NATIXIS::champsRapport()
{
    // Acts as the list of columns the report may show: ImprimerClick puts any other dataset field
    // in the hidden ones. A new column must be added here to be printed.
    return {u"Num"_s,          u"Num_Code"_s,     u"Etabissement_payeur"_s, u"Lieu_de_paiement"_s,
            u"Nom_du_tireur"_s, u"N_de_cheque"_s, u"Montant"_s,             u"date_reglement"_s,
            u"Date_Rappel"_s,  u"regler"_s,       u"utilisateur"_s,         u"utilisateur_regler"_s};
}

void TF_REMISE_DE_CHEQUE_NATIXIS::showEvent(QShowEvent* event)
{
    RecordForm::showEvent(event);
    // Spontaneous events come from the window system, for example on restoring a minimised window;
    // they must not reload the list.
    if (event->spontaneous())
        return;
    m_aujourdhui = Data1->GetDateServer();
    // Opened before the combo is filled and the list reloaded, because the logo lookup finds
    // nothing while the accounts are closed.
    Data1->Compte.open();
    remplirComptes(LIBELE_COMPTE);
    B_FilterClick();
    appliquerDroits();
}

void TF_REMISE_DE_CHEQUE_NATIXIS::B_FilterClick()
{
    relirePeriode(cheques(), [this] {
        cheques().setParam(u"D1"_s, D1->date());
        cheques().setParam(u"D2"_s, D2->date());
    });
}

void TF_REMISE_DE_CHEQUE_NATIXIS::appliquerDroits()
{
    const Dataset& c = dataset();
    // Without a current row the rules receive an empty user and an unsettled cheque, and no field
    // is read.
    const bool courant = c.isActive() && !c.isEmpty();
    // Initialised by position, so the order must match the members of DroitsCheque.
    DroitsCheque droits{Data1->REMISE_DE_CHEQUE_Ajoutter, Data1->REMISE_DE_CHEQUE_Modifier,
                        Data1->REMISE_DE_CHEQUE_Supprimer, Data1->REMISE_DE_CHEQUE_Regler,
                        Data1->REMISE_DE_CHEQUE_Regler_Devalider, Data1->Imprimer_REMISE_DE_CHEQUE};
    const CommandesCheque cmd = commandesCheque(droits, Data1->currentUser(),
                                                courant ? c.value(u"utilisateur"_s).toString() : QString(),
                                                courant && c.value(u"regler"_s).toBool());
    setCommandAllowed(u"REMISE_DE_CHEQUE_Ajoutter"_s, cmd.ajouterVisible);
    setCommandAllowed(u"REMISE_DE_CHEQUE_Modifier"_s, cmd.modifierVisible);
    setCommandAllowed(u"REMISE_DE_CHEQUE_Supprimer"_s, cmd.supprimerVisible);
    setCommandAllowed(u"Imprimer_REMISE_DE_CHEQUE"_s, cmd.imprimerVisible);
    Groupe_Cheque->setEnabled(cmd.editionActive);
    REMISE_DE_CHEQUE_Regler->setEnabled(cmd.reglerActif);
}

// The logo of the cheque's own account.
void TF_REMISE_DE_CHEQUE_NATIXIS::afficherLogo()
{
    const Dataset& c = dataset();
    const Dataset& comptes = Data1->Compte;
    QPixmap p;
    if (c.isActive() && !c.isEmpty() && comptes.isActive()) {
        const QString compte = c.value(u"LIBELE_COMPTE"_s).toString();
        const int libelle = comptes.fieldIndex(u"LIBELE_COMPTE");
        const int logo = comptes.fieldIndex(u"lOGO");
        // Accounts are matched by label and the first match wins. With no match or an unreadable
        // image the pixmap stays null and the label is cleared, so the previous cheque's logo does
        // not linger.
        for (int row = 0; row < comptes.recordCount(); ++row)
            if (comptes.value(row, libelle).toString() == compte) {
                p.loadFromData(comptes.value(row, logo).toByteArray());
                break;
            }
    }
    if (p.isNull())
        Logo->clear();
    else
        Logo->setPixmap(p.scaled(Logo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TF_REMISE_DE_CHEQUE_NATIXIS::ExporterClick()
{
    TF_T_EXEL exporter(this);
    exporter.ExportGridToXLSX(u"REMISE_DE_CHEQUE"_s, grid());
}

void TF_REMISE_DE_CHEQUE_NATIXIS::ImprimerClick()
{
    const QString modele = cheminModele();
    // An empty path means the template file does not exist, so printing stops before any data is
    // gathered.
    if (modele.isEmpty()) {
        tulm::widgets::Messages::warning(u"Le modèle « REMISE DE CHEQUE » est introuvable dans le dossier BASE "
                                         "du programme."_s);
        return;
    }
    QStringList caches;
    for (const auto& f : dataset().fields())
        if (!champsRapport().contains(f.name, Qt::CaseInsensitive))
            caches << f.name;
    // Prints the whole loaded period, not just the current cheque, with the accounts as a second
    // dataset.
    apercu(this, modele, QFileInfo(modele).absolutePath(),
           {ReportDataset::fromDataset(u"B_REMISE_DE_CHEQUE"_s, dataset(), RowRange::AllRows, caches),
            ReportDataset::fromDataset(u"B_Compte"_s, Data1->Compte, RowRange::AllRows)});
}

void TF_REMISE_DE_CHEQUE_NATIXIS::done(int result)
{
    RecordForm::done(result);
    Data1->Compte.close();
}
