#include "casework/U_Debiteur.h"

#include "casework/Calculs.h"
#include "casework/DebiteurStore.h"
#include "casework/FormesCommunes.h"
#include "casework/U_Ajoutter_Paiement_Avocat.h"
#include "casework/U_Client_Documents.h"
#include "casework/U_Creances_Total.h"
#include "casework/U_Nombre_ECH.h"
#include "casework/U_ajoutter_Frais_Depot_Dossier.h"
#include "casework/U_ajoutter_HONORAIRES.h"
#include "casework/U_ajoutter_HONORAIRES_Speciale.h"
#include "core/U_Data1.h"
#include "core/U_PRINCIPAL.h"
#include "db/DatasetModel.h"
#include "widgets/Application.h"
#include "widgets/DataGrid.h"
#include "widgets/Messages.h"
#include "widgets/ModalRunner.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

using namespace Qt::StringLiterals;
using tulm::casework::LigneReglement;
using tulm::casework::RegleDebiteur;
using tulm::db::Dataset;
using tulm::db::Money;
using tulm::widgets::DataGrid;
using tulm::widgets::Messages;
using tulm::widgets::ModalRunner;
using tulm::widgets::RowStyle;
using tulm::widgets::Summary;

TF_Debiteur* F_Debiteur = nullptr;

namespace {

const QStringList VersListe{u"Client"_s, u"Locale"_s};

bool vide(const QVariant& v)
{
    return v.isNull() || !v.isValid() || v.toString().trimmed().isEmpty();
}

Money montant(const Dataset& d, const QString& field)
{
    const QVariant v = d.value(field);
    return v.isValid() && !v.isNull() ? v.value<Money>() : Money();
}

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
    renameCommand(u"Ajoutter"_s, u"Debiteur_Ajoutter"_s);
    renameCommand(u"Modifier"_s, u"Debiteur_Modifier"_s);
    renameCommand(u"Supprimer"_s, u"Debiteur_Supprimer"_s);
    renameCommand(u"Fermer"_s, u"Quitter"_s);
    setWindowState(windowState() | Qt::WindowMaximized);
    resize(1100, 720);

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
        num->setObjectName(nom + u"_"_s + champNum);
        l->addWidget(num);
        l->addSpacing(20);
        l->addWidget(new QLabel(libelle));
        QList<QLabel*> valeurs;
        for (const QString& champ : {u"Nom"_s, u"Prenom"_s, u"Societe"_s}) {
            auto* v = new QLabel;
            v->setObjectName(nom + u"_"_s + champ);
            l->addWidget(v);
            valeurs << v;
        }
        l->addStretch(1);
        const auto afficher = [&ds, num, valeurs, champNum] {
            const bool ligne = ds.isActive() && !ds.isEmpty();
            num->setText(ligne ? ds.value(champNum).toString() : QString());
            const QStringList champs{u"Nom"_s, u"Prenom"_s, u"Societe"_s};
            for (int i = 0; i < valeurs.size(); ++i)
                valeurs[i]->setText(ligne ? ds.value(champs[i]).toString() : QString());
        };
        connect(&ds, &Dataset::currentChanged, w, afficher);
        connect(&ds, &Dataset::rowsReset, w, afficher);
        connect(&ds, &Dataset::rowChanged, w, afficher);
        m_bandes.push_back(afficher);
        return w;
    };
    enteteLayout->addWidget(bande(u"Bande_Client"_s, Data1->Client, u"N° Client"_s, u"Num_Code"_s, u"Client"_s));
    enteteLayout->addWidget(
        bande(u"Bande_Debiteur"_s, Data1->Debiteur, u"N° Debiteur"_s, u"Num_Code_Debiteur"_s, u"Debiteur"_s));
    if (auto* box = qobject_cast<QVBoxLayout*>(layout()))
        box->insertWidget(1, entete);

    // --- list page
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
    {
        Dataset& d = Data1->Debiteur;
        const int cloture = d.fieldIndex(u"Cloture");
        const int agent = d.fieldIndex(u"utilisateur");
        grid()->setRowStyle([cloture, agent](const tulm::db::RowView& row) {
            RowStyle s;
            if (row.value(cloture).toBool()) {
                s.background = QColor(255, 223, 223);
            } else if (row.value(agent).toString() == Data1->currentUser()) {
                s.background = QColor(255, 255, 191);
                s.bold = true;
            }
            return s;
        });
    }

    construireGeneral();
    construireAutresOnglets();
    construireFrais();
    construireOngletsUlterieurs(); // procedures and lawyers
    construireVersement();
    construireCommandes();

    setRequired({u"Societe"_s, u"Nom"_s, u"Prenom"_s, u"adresse"_s, u"tel1"_s});
    setFirstField(u"Societe"_s);
    onNoteFocus([](bool focused) { Data1->edit_observation = focused; });

    installerReglesPaiement();
    installerReglesEcheance();
    retenirBoutonsRegle();
    // The command bar enables its commands again on every change of state
    // or page: a confirmed debtor's "Confirmer" stays disabled all the same.
    tulm::casework::tenirDesactiveSi(command(u"Debiteur_Confirmer"_s), [this] { return !m_regle.confirmerActif; });
    connect(qApp, &QApplication::focusChanged, this, &TF_Debiteur::posterEnQuittant);

    // The rule follows the current debtor and each change of its values.
    Dataset& d = Data1->Debiteur;
    const auto regle = [this] { tulm::widgets::runGuarded([this] { appliquerRegle(); }); };
    connect(&d, &Dataset::currentChanged, this, regle);
    connect(&d, &Dataset::rowsReset, this, regle);
    connect(&d, &Dataset::rowChanged, this, regle);
    connect(&d, &Dataset::stateChanged, this, regle);

    F_Debiteur = this;
}

TF_Debiteur::~TF_Debiteur()
{
    // Focus moves while the children go: the grids must not be posted then.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    if (F_Debiteur == this)
        F_Debiteur = nullptr;
}

QPushButton* TF_Debiteur::bouton(QWidget* parent, const QString& objectName, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(objectName);
    b->setAutoDefault(false);
    return b;
}

void TF_Debiteur::construireGeneral()
{
    using tulm::casework::boite;
    using tulm::casework::etiquette;
    using tulm::casework::ListeSuggestions;
    using tulm::casework::majuscules;

    auto* general = addTab(u"Général"_s);
    general->field(u"Num_Code_Debiteur"_s, u"N° Debiteur"_s);
    editor(u"Num_Code_Debiteur"_s)->setEnabled(false);
    Suivie_Par = new QComboBox;
    Suivie_Par->setObjectName(u"Suivie_Par"_s);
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
    m_groupesIdentite << boite(identite, u"Groupe_Identite"_s);
    identite->field(u"Societe"_s, u"Societe"_s);
    Wilaya = new ListeSuggestions(u"Wilaya"_s, [] { return tulm::casework::valeursDistinctes(u"Debiteur"_s, u"Wilaya"_s); });
    identite->widget(u"Wilaya"_s, Wilaya);
    identite->field(u"Nom"_s, u"Nom"_s)
        .field(u"Prenom"_s, u"Prenom"_s)
        .field(u"adresse"_s, u"Adresse"_s)
        .field(u"activite"_s, u"Activité"_s)
        .field(u"region"_s, u"Région"_s);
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
    arabe->parentWidget()->setLayoutDirection(Qt::RightToLeft);
    arabe->field(u"societe_AR"_s, u"المؤسسة"_s);
    Wilaya_AR = new ListeSuggestions(u"Wilaya_AR"_s,
                                     [] { return tulm::casework::valeursDistinctes(u"Debiteur"_s, u"Wilaya_AR"_s); });
    Wilaya_AR->setLayoutDirection(Qt::RightToLeft);
    arabe->widget(u"الولاية"_s, Wilaya_AR);
    arabe->field(u"Nom_AR"_s, u"الاسم"_s).field(u"Prenom_AR"_s, u"اللقب"_s).field(u"Adresse_AR"_s, u"العنوان"_s);
}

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
    observation->field(u"Observation"_s, u"Observation"_s)
        .field(u"Libelle_Creance"_s, u"Libelle_Creance"_s)
        .widget(u"User Name     :"_s, etiquette(u"User_Name"_s, u"Num_Code_Debiteur"_s))
        .field(u"Mot_de_Passe"_s, u"Mot de Passe :"_s);
    m_groupesIdentite << editor(u"Observation"_s) << editor(u"Libelle_Creance"_s);
}

void TF_Debiteur::construireFrais()
{
    using tulm::casework::etiquette;

    auto* page = addTab(u"Frais Et Honoraires"_s);
    auto* boutons = new QWidget;
    auto* boutonsLayout = new QHBoxLayout(boutons);
    boutonsLayout->setContentsMargins(0, 0, 0, 0);
    const auto commande = [&](const QString& nom, const QString& libelle, void (TF_Debiteur::*action)()) {
        auto* b = bouton(boutons, nom, libelle);
        boutonsLayout->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, action] { tulm::widgets::runGuarded([this, action] { (this->*action)(); }); });
    };
    commande(u"Debiteur_Frais_Depot_Dossier"_s, u"Frais Depot Dossier"_s, &TF_Debiteur::Debiteur_Frais_Depot_DossierClick);
    commande(u"Debiteur_HONORAIRES"_s, u"HONORAIRES"_s, &TF_Debiteur::Debiteur_HONORAIRESClick);
    commande(u"Debiteur_HONORAIRES_Speciale"_s, u"HONORAIRES_Speciale"_s,
             &TF_Debiteur::Debiteur_HONORAIRES_SpecialeClick);
    boutonsLayout->addStretch(1);
    page->widget(boutons);

    auto* frais = page->group(u" Frais Depot Dossier "_s);
    for (const QString& champ : {u"Frais_Depot_Dossier_HT"_s, u"Frais_Depot_Dossier_Taxe_Tva"_s,
                                 u"Frais_Depot_Dossier_TVA"_s, u"Frais_Depot_Dossier_TTC"_s})
        frais->widget(champ, etiquette(u"L_"_s + champ, champ));
    auto* honoraires = page->group(u" HONORAIRES "_s);
    for (const QString& champ : {u"Montant_Creance"_s, u"Taux_HONORAIRES"_s, u"HONORAIRES_HT"_s,
                                 u"HONORAIRES_Taxe_Tva"_s, u"HONORAIRES_TVA"_s, u"HONORAIRES_TTC"_s})
        honoraires->widget(champ, etiquette(u"L_"_s + champ, champ));

    auto* reglement = page->group(QString());
    tulm::casework::boite(reglement, u"Groupe_Reglement_Frais"_s);
    auto* mode = new QComboBox;
    mode->setObjectName(u"Mode_reglement_Frais"_s);
    mode->setProperty("dataField", u"Mode_reglement"_s);
    mode->addItems(TData1::mode_reglement);
    reglement->widget(u"Mode_reglement"_s, mode);
    reglement->field(u"OBS_Fras_Dossier"_s, u"Observation"_s);
    Regler1 = new QCheckBox(u"   Regler"_s);
    Regler1->setObjectName(u"Regler1"_s);
    Regler1->setProperty("dataField", u"Regler"_s);
    reglement->widget(Regler1);
    connect(Regler1, &QCheckBox::clicked, this, [this] { tulm::widgets::runGuarded([this] { Regler1Click(); }); });
}

void TF_Debiteur::construireOngletsUlterieurs()
{
    // Procedures and lawyers: their lists are shown, their commands come
    // with a later version.
    const auto onglet = [this](const QString& titre, Dataset* ds, const QList<tulm::widgets::GridColumn>& colonnes,
                               const QList<std::pair<QString, QString>>& commandes) {
        auto* page = addTab(titre);
        auto* boutons = new QWidget;
        auto* l = new QHBoxLayout(boutons);
        l->setContentsMargins(0, 0, 0, 0);
        for (const auto& [nom, libelle] : commandes) {
            auto* b = bouton(boutons, nom, libelle);
            l->addWidget(b);
            tulm::casework::tenirDesactive(b, TF_PRINCIPAL::ProchaineVersion);
        }
        l->addStretch(1);
        page->widget(boutons);
        auto* g = new DataGrid(ds);
        g->setReadOnly(true);
        g->setColumns(colonnes);
        page->widget(g);
        return g;
    };
    onglet(u"Procedure Amiable"_s, &Data1->Debiteur_P_amiable,
           {{u"Num"_s, u"N°"_s}, {u"Procedure1"_s, u"Procedure"_s}, {u"Date_Creation"_s, u"Date_Creation"_s},
            {u"Date_Rappel"_s, u"Date_Rappel"_s}, {u"Etat"_s, u"Etat"_s}, {u"utilisateur"_s, u"utilisateur"_s}},
           {{u"Debiteur_Procedure_amiable_Cree"_s, u"Créé"_s},
            {u"Debiteur_Procedure_amiable_Modifier"_s, u"Modifier"_s},
            {u"Debiteur_Procedure_amiable_Supprimer"_s, u"Supprimer"_s},
            {u"Debiteur_Procedure_amiable_Documents"_s, u"Documents"_s}})
        ->setObjectName(u"G_P_amiable"_s);
    onglet(u"Procedure Judiciaires"_s, &Data1->Debiteur_P_judiciaires,
           {{u"Num"_s, u"N°"_s}, {u"Procedure1"_s, u"Procedure"_s}, {u"Date_Creation"_s, u"Date_Creation"_s},
            {u"Date_Rappel"_s, u"Date_Rappel"_s}, {u"Etat"_s, u"Etat"_s}, {u"utilisateur"_s, u"utilisateur"_s}},
           {{u"Debiteur_Procedure_judiciaires_Cree"_s, u"Créé"_s},
            {u"Debiteur_Procedure_judiciaires_Modifier"_s, u"Modifier"_s},
            {u"Debiteur_Procedure_judiciaires_Supprimer"_s, u"Supprimer"_s},
            {u"Debiteur_Procedure_judiciaires_Documents"_s, u"Documents"_s}})
        ->setObjectName(u"G_P_judiciaires"_s);
    onglet(u"Avocat"_s, &Data1->Debiteur_Avocat,
           {{u"Num"_s, u"N°"_s}, {u"Avocat"_s, u"Avocat"_s}, {u"Etat"_s, u"Etat"_s},
            {u"utilisateur"_s, u"utilisateur"_s}},
           {{u"Debiteur_Avocat_Cree"_s, u"Créé"_s},
            {u"Debiteur_Avocat_Modifier"_s, u"Modifier"_s},
            {u"Debiteur_Avocat_Supprimer"_s, u"Supprimer"_s},
            {u"Debiteur_Avocat_judicaires_Cree"_s, u"Créé"_s},
            {u"Debiteur_Avocat_judicaires_Modifier"_s, u"Modifier"_s},
            {u"Debiteur_Avocat_judicaires_Supprimer"_s, u"Supprimer"_s},
            {u"Debiteur_Avocat_judicaires_Documents"_s, u"Documents"_s}})
        ->setObjectName(u"G_Avocat"_s);
}

void TF_Debiteur::construireVersement()
{
    using tulm::casework::etiquette;

    auto* page = addTab(u"Versement"_s);
    // The claim strip.
    auto* bandeau = new QWidget;
    bandeau->setObjectName(u"Bandeau_Creance"_s);
    auto* b = new QHBoxLayout(bandeau);
    b->setContentsMargins(0, 0, 0, 0);
    auto* montants = new QFormLayout;
    montants->addRow(u"Dette"_s, etiquette(u"L_Dette"_s, u"Dette"_s));
    montants->addRow(u"Penalite"_s, etiquette(u"L_Penalite"_s, u"Penalite"_s));
    montants->addRow(u"Creances_Total"_s, etiquette(u"L_Creances_Total"_s, u"Creances_Total"_s));
    Rest_Creance = new QLabel;
    Rest_Creance->setObjectName(u"Rest_Creance"_s);
    QFont gras = Rest_Creance->font();
    gras.setBold(true);
    Rest_Creance->setFont(gras);
    montants->addRow(u"RESTE A PAYER :"_s, Rest_Creance);
    b->addLayout(montants);
    auto* coches = new QVBoxLayout;
    for (const auto& [champ, libelle] : {std::pair{u"C_Montant_Creance"_s, u"Montant_Creance"_s},
                                         std::pair{u"C_HONORAIRES_TTC"_s, u"HONORAIRES_TTC"_s},
                                         std::pair{u"C_Frais_Depot_Dossier_TTC"_s, u"Frais_Depot_Dossier_TTC"_s},
                                         std::pair{u"C_Penalite"_s, u"Penalite"_s}}) {
        auto* c = new QCheckBox(libelle);
        c->setObjectName(u"V_"_s + champ);
        c->setProperty("dataField", champ);
        c->setEnabled(false);
        // Shown only: the total-claim dialog changes them.
        c->setAttribute(Qt::WA_TransparentForMouseEvents);
        c->setFocusPolicy(Qt::NoFocus);
        coches->addWidget(c);
    }
    b->addLayout(coches);
    auto* total = bouton(bandeau, u"Debiteur_Creances_Total"_s, u"Creances_Total"_s);
    connect(total, &QPushButton::clicked, this,
            [this] { tulm::widgets::runGuarded([this] { Debiteur_Creances_TotalClick(); }); });
    b->addWidget(total, 0, Qt::AlignTop);
    b->addStretch(1);
    page->widget(bandeau);

    Onglets_Versement = new QTabWidget;
    Onglets_Versement->setObjectName(u"Onglets_Versement"_s);
    page->widget(Onglets_Versement);

    // --- payments
    auto* paiements = new QWidget;
    paiements->setObjectName(u"Onglet_Paiement"_s);
    auto* pl = new QVBoxLayout(paiements);
    auto* pb = new QHBoxLayout;
    const auto commande = [this](QWidget* parent, QHBoxLayout* l, const QString& nom, const QString& libelle,
                                 void (TF_Debiteur::*action)()) {
        auto* btn = bouton(parent, nom, libelle);
        l->addWidget(btn);
        if (action)
            connect(btn, &QPushButton::clicked, this,
                    [this, action] { tulm::widgets::runGuarded([this, action] { (this->*action)(); }); });
        else
            tulm::casework::tenirDesactive(btn, TF_PRINCIPAL::ProchaineVersion); // prints come later
        return btn;
    };
    commande(paiements, pb, u"Debiteur_Paiement_Cree"_s, u"Créé"_s, &TF_Debiteur::Debiteur_Paiement_CreeClick);
    commande(paiements, pb, u"Debiteur_Paiement_Supprimer"_s, u"Supprimer"_s,
             &TF_Debiteur::Debiteur_Paiement_SupprimerClick);
    commande(paiements, pb, u"Debiteur_Paiement_Modifier"_s, u"Modifier"_s,
             &TF_Debiteur::Debiteur_Paiement_ModifierClick);
    commande(paiements, pb, u"Imprimer_Paiement"_s, u"Imprimer Recu"_s, nullptr);
    pb->addStretch(1);
    pl->addLayout(pb);
    auto* pg = new QHBoxLayout;
    // The two grids of the tab share their pick lists.
    const auto grille = [](Dataset* ds, const QString& nom, const QList<tulm::widgets::GridColumn>& colonnes) {
        auto* g = new DataGrid(ds);
        g->setObjectName(nom);
        g->setColumns(colonnes);
        g->setPickList(u"Mode_reglement"_s, TData1::mode_reglement);
        g->setPickList(u"Vers"_s, VersListe);
        return g;
    };
    G_Debiteur_Paiement = grille(&Debiteur_Paiement, u"G_Debiteur_Paiement"_s,
                                 {{u"Num_Paiement"_s, u"N°"_s},
                                  {u"Date_paiement"_s, u"Date_paiement"_s},
                                  {u"Mode_reglement"_s, u"Mode_reglement"_s},
                                  {u"Vers"_s, u"Vers"_s},
                                  {u"regler"_s, u"Regler"_s},
                                  {u"Montant"_s, u"Montant"_s},
                                  {u"utilisateur"_s, u"utilisateur"_s},
                                  {u"Paiement_utilisateur"_s, u"P"_s}});
    G_Debiteur_Paiement->setFooter(u"Num_Paiement"_s, Summary::Count);
    G_Debiteur_Paiement->setFooter(u"Montant"_s, Summary::Sum);
    pg->addWidget(G_Debiteur_Paiement, 3);
    Observation_Paiement = new QPlainTextEdit;
    Observation_Paiement->setObjectName(u"Observation_Paiement"_s);
    Observation_Paiement->setReadOnly(true);
    pg->addWidget(Observation_Paiement, 1);
    pl->addLayout(pg);
    Onglets_Versement->addTab(paiements, u"Paiement"_s);

    // --- instalments
    auto* echeances = new QWidget;
    echeances->setObjectName(u"Onglet_Echeance"_s);
    auto* el = new QVBoxLayout(echeances);
    auto* eb = new QHBoxLayout;
    commande(echeances, eb, u"Debiteur_Echeances_Cree"_s, u"Créé"_s, &TF_Debiteur::Debiteur_Echeances_CreeClick);
    commande(echeances, eb, u"Debiteur_Echeances_Ajoutter"_s, u"Ajouter"_s,
             &TF_Debiteur::Debiteur_Echeances_AjoutterClick);
    commande(echeances, eb, u"Imprimer_Paiement_Echence"_s, u"Imprimer"_s, nullptr);
    eb->addStretch(1);
    commande(echeances, eb, u"Imprimer_Echence"_s, u"Imprimer"_s, nullptr);
    el->addLayout(eb);
    G_ECHENCE = grille(&Debiteur_Echeance, u"G_ECHENCE"_s,
                       {{u"date_ech"_s, u"date_ech"_s},
                        {u"date_reglement"_s, u"date_reglement"_s},
                        {u"Mode_reglement"_s, u"Mode_reglement"_s},
                        {u"Vers"_s, u"Vers"_s},
                        {u"Somme"_s, u"Somme"_s},
                        {u"regler"_s, u"regler"_s},
                        {u"Somme_Regler"_s, u"Somme_Regler"_s},
                        {u"utilisateur"_s, u"utilisateur"_s}});
    G_ECHENCE->setFooter(u"date_ech"_s, Summary::Count);
    G_ECHENCE->setFooter(u"Somme"_s, Summary::Sum);
    G_ECHENCE->setFooter(u"Somme_Regler"_s, Summary::Sum);
    el->addWidget(G_ECHENCE);
    Onglets_Versement->addTab(echeances, u"échéances"_s);

    // --- the tabs of later versions, then the closing
    auto* facturation = addTab(u"Facturation Client"_s);
    {
        auto* w = new QWidget;
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        for (const auto& [nom, libelle] :
             {std::pair{u"Cree_Facturation_Client"_s, u"Créé"_s},
              std::pair{u"Modifier_Facturation_Client"_s, u"Modifier"_s},
              std::pair{u"Supprimer_Facturation_Client"_s, u"Supprimer"_s},
              std::pair{u"Imprimer_Facture_Facturation_Client"_s, u"Imprimer Facture"_s}}) {
            auto* btn = bouton(w, nom, libelle);
            l->addWidget(btn);
            tulm::casework::tenirDesactive(btn, TF_PRINCIPAL::ProchaineVersion);
        }
        l->addStretch(1);
        facturation->widget(w);
        auto* g = new DataGrid(&Data1->Debiteur_Facture_Client);
        g->setObjectName(u"G_Facture_Client"_s);
        g->setReadOnly(true);
        g->setColumns({{u"Num_Facture"_s, u"Num_Facture"_s},
                       {u"Date_Facture"_s, u"Date_Facture"_s},
                       {u"Montant_Creance"_s, u"Montant_Creance"_s},
                       {u"HONORAIRES_TTC"_s, u"HONORAIRES_TTC"_s},
                       {u"utilisateur"_s, u"utilisateur"_s}});
        facturation->widget(g);
    }

    auto* sms = addTab(u"SMS"_s);
    {
        auto* message = new QPlainTextEdit;
        message->setObjectName(u"Message1"_s);
        sms->widget(u"Message"_s, message);
        auto* w = new QWidget;
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        for (const auto& [nom, libelle] : {std::pair{u"B_Sens_Message_SMS"_s, u"Send_Message_SMS"_s},
                                           std::pair{u"Model_Message"_s, u"Model_Message"_s}}) {
            auto* btn = bouton(w, nom, libelle);
            l->addWidget(btn);
            tulm::casework::tenirDesactive(btn, TF_PRINCIPAL::ProchaineVersion); // the SMS gateway comes later
        }
        l->addStretch(1);
        sms->widget(w);
        auto* g = new DataGrid(&Data1->Debiteur_SMS);
        g->setObjectName(u"G_SMS"_s);
        g->setReadOnly(true);
        g->setColumns({{u"date_Envoi"_s, u"date_Envoi"_s},
                       {u"utilisateur"_s, u"utilisateur"_s},
                       {u"Message1"_s, u"Message"_s}});
        sms->widget(g);
    }

    auto* notes = addTab(u"Message_Admin"_s);
    {
        auto* memo = new QPlainTextEdit;
        memo->setObjectName(u"MMMMM"_s);
        notes->widget(u"Message"_s, memo);
        auto* sauver = bouton(notes, u"Sauvgarder"_s, u"Sauvgarder"_s);
        tulm::casework::tenirDesactive(sauver, TF_PRINCIPAL::ProchaineVersion);
        notes->widget(sauver);
    }

    auto* cloture = addTab(u"Cloture"_s);
    auto* groupe = cloture->group(u" CLOTURE "_s);
    tulm::casework::boite(groupe, u"Groupe_Cloture"_s);
    groupe->field(u"Cloture"_s, u"  Cloture"_s)
        .field(u"Cloture_Date"_s, u"Date de Cloture"_s)
        .field(u"Cloture_Observation"_s, u"Observation"_s);
}

void TF_Debiteur::construireCommandes()
{
    auto* menu = addCommand(u"Recherche"_s, u"Menu"_s, [this] { MenuRecherche->popup(QCursor::pos()); });
    MenuRecherche = new QMenu(menu);
    MenuRecherche->setObjectName(u"MenuRecherche"_s);
    Importer_Excel = MenuRecherche->addAction(u"Importer des débiteurs depuis Excel..."_s);
    Importer_Excel->setObjectName(u"Importer_Excel"_s);
    Imprimer = MenuRecherche->addAction(u"Imprimer"_s);
    Imprimer->setObjectName(u"Imprimer"_s);
    // The import and the debtor prints come with later versions.
    for (QAction* a : {Importer_Excel, Imprimer}) {
        a->setEnabled(false);
        a->setToolTip(TF_PRINCIPAL::ProchaineVersion);
    }
    MenuRecherche->setToolTipsVisible(true);

    addCommand(u"Debiteur_Confirmer"_s, u"Confirmer"_s, [this] { Debiteur_ConfirmerClick(); });
    tulm::casework::tenirDesactive(addCommand(u"Imprimer_Contrat"_s, u"Contrat"_s, [] {}),
                                   TF_PRINCIPAL::ProchaineVersion);
    addCommand(u"Debiteur_Documents"_s, u"Documents"_s, [this] {
        Dataset& d = Data1->Debiteur;
        if (!d.isActive() || d.isEmpty())
            return;
        // The debtor's folder, named with its code as it is now.
        tulm::casework::afficherDocuments(this, {Data1->BASE, u"Debiteur"_s,
                                                 d.value(u"Nom"_s).toString() + u'_' + d.value(u"Prenom"_s).toString()
                                                     + u'_' + d.value(u"Num_Code_Debiteur"_s).toString()});
    });
}

// --- rules ----------------------------------------------------------------------------------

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
    if (!d.isEditing() && cle != m_resteCle)
        rafraichirReste();

    // Most calls (a value typed, the stamps of a post) change nothing of the
    // rule: the controls are then left alone, which spares a repaint.
    const bool inchange = m_regleAppliquee && r == m_regle;
    m_regle = r;
    m_regleAppliquee = true;
    if (!inchange) {
        // Confirmation and the tabs of a confirmed file.
        QTabWidget* t = recordTabs();
        const auto onglet = [t](int i, bool visible) {
            if (t->isTabVisible(i) != visible)
                t->setTabVisible(i, visible);
        };
        for (int i : {ProcedureAmiable, ProcedureJudiciaires, Avocat, Versement, Cloture})
            onglet(i, r.ongletsConfirmes);
        onglet(FacturationClient, r.ongletFacturation);

        setCommandAllowed(u"Debiteur_Ajoutter"_s, r.ajouter);
        setCommandAllowed(u"Debiteur_Modifier"_s, r.modifier);
        setCommandAllowed(u"Debiteur_Supprimer"_s, r.supprimer);
        setCommandAllowed(u"Debiteur_Confirmer"_s, r.confirmer);
        setCommandAllowed(u"Imprimer_Contrat"_s, r.contrat);
        setCommandAllowed(u"Debiteur_Documents"_s, r.documents);

        if (QWidget* e = editor(u"Date_Contrat"_s))
            e->setEnabled(r.dateContrat);
        for (QWidget* g : std::as_const(m_groupesIdentite))
            if (g)
                g->setEnabled(r.groupesIdentite);
        Suivie_Par->setEnabled(r.suiviPar);

        for (const auto& [w, visible] : m_boutonsRegle)
            if (w)
                w->setVisible(r.*visible);
        G_Debiteur_Paiement->refreshEditability();
        G_ECHENCE->refreshEditability();
    }
    if (QAbstractButton* c = command(u"Debiteur_Confirmer"_s); c && !r.confirmerActif)
        c->setEnabled(false);
}

void TF_Debiteur::retenirBoutonsRegle()
{
    const std::pair<const char*, bool RegleDebiteur::*> boutons[] = {
        {"Debiteur_Frais_Depot_Dossier", &RegleDebiteur::fraisDepotDossier},
        {"Debiteur_HONORAIRES", &RegleDebiteur::honoraires},
        {"Debiteur_HONORAIRES_Speciale", &RegleDebiteur::honorairesSpeciale},
        {"Debiteur_Creances_Total", &RegleDebiteur::creancesTotal},
        {"Debiteur_Procedure_amiable_Cree", &RegleDebiteur::amiableCree},
        {"Debiteur_Procedure_amiable_Modifier", &RegleDebiteur::amiableModifier},
        {"Debiteur_Procedure_amiable_Supprimer", &RegleDebiteur::amiableSupprimer},
        {"Debiteur_Procedure_amiable_Documents", &RegleDebiteur::amiableDocuments},
        {"Debiteur_Procedure_judiciaires_Cree", &RegleDebiteur::judiciairesCree},
        {"Debiteur_Procedure_judiciaires_Modifier", &RegleDebiteur::judiciairesModifier},
        {"Debiteur_Procedure_judiciaires_Supprimer", &RegleDebiteur::judiciairesSupprimer},
        {"Debiteur_Procedure_judiciaires_Documents", &RegleDebiteur::judiciairesDocuments},
        {"Debiteur_Avocat_Cree", &RegleDebiteur::avocatCree},
        {"Debiteur_Avocat_Modifier", &RegleDebiteur::avocatModifier},
        {"Debiteur_Avocat_Supprimer", &RegleDebiteur::avocatSupprimer},
        {"Debiteur_Avocat_judicaires_Cree", &RegleDebiteur::avocatJudiciairesCree},
        {"Debiteur_Avocat_judicaires_Modifier", &RegleDebiteur::avocatJudiciairesModifier},
        {"Debiteur_Avocat_judicaires_Supprimer", &RegleDebiteur::avocatJudiciairesSupprimer},
        {"Debiteur_Avocat_judicaires_Documents", &RegleDebiteur::avocatJudiciairesDocuments},
        {"Debiteur_Paiement_Cree", &RegleDebiteur::paiementCree},
        {"Debiteur_Paiement_Modifier", &RegleDebiteur::paiementModifier},
        {"Debiteur_Paiement_Supprimer", &RegleDebiteur::paiementSupprimer},
        {"Debiteur_Echeances_Cree", &RegleDebiteur::echeancesCree},
        {"Debiteur_Echeances_Ajoutter", &RegleDebiteur::echeancesAjouter},
        {"Imprimer_Paiement", &RegleDebiteur::imprimerPaiement},
        {"Imprimer_Paiement_Echence", &RegleDebiteur::imprimerPaiementEcheance},
        {"Imprimer_Echence", &RegleDebiteur::imprimerEcheance}};
    for (const auto& [nom, visible] : boutons) {
        QWidget* w = findChild<QWidget*>(QString::fromLatin1(nom));
        Q_ASSERT(w);
        m_boutonsRegle.push_back({w, visible});
    }
}

void TF_Debiteur::appliquerDroitsAffichage()
{
    // Show-time rights: the filing-cost settlement and the closing group.
    if (auto* g = findChild<QWidget*>(u"Groupe_Reglement_Frais"_s))
        g->setEnabled(Data1->OBS_FRAIS_DOSSIER);
    Regler1->setEnabled(Data1->Debiteur_Regler);
    if (auto* g = findChild<QWidget*>(u"Groupe_Cloture"_s))
        g->setVisible(Data1->Debiteur_Cloture);
}

LigneReglement TF_Debiteur::ligne(const Dataset& d, int row) const
{
    LigneReglement l;
    l.regler = d.value(row, d.fieldIndex(u"regler")).toBool();
    l.paiementUtilisateur = d.value(row, d.fieldIndex(u"Paiement_utilisateur")).toBool();
    return l;
}

void TF_Debiteur::installerReglesPaiement()
{
    // The record rules of payments and instalments are the data module's;
    // the window follows them with the remaining claim and the note shown.
    Dataset& p = Debiteur_Paiement;
    const auto reste = [this] { tulm::widgets::runGuarded([this] { rafraichirReste(); }); };
    connect(&p, &Dataset::stateChanged, this, reste);
    connect(&p, &Dataset::rowRemoved, this, reste);
    const auto observation = [this] { afficherObservationPaiement(); };
    connect(&p, &Dataset::currentChanged, this, observation);
    connect(&p, &Dataset::rowsReset, this, observation);
    connect(&p, &Dataset::rowChanged, this, observation);

    G_Debiteur_Paiement->setCellEditable([this](int row, const QString& field) {
        return tulm::casework::paiementEditable(m_regle, ligne(Debiteur_Paiement, row), field, *Data1);
    });
    G_Debiteur_Paiement->setEditHandler(u"regler"_s, [this](int, const QVariant& v) { reglerPaiement(v.toBool()); });
}

void TF_Debiteur::installerReglesEcheance()
{
    G_ECHENCE->setCellEditable([this](int row, const QString& field) {
        return tulm::casework::echeanceEditable(m_regle, ligne(Debiteur_Echeance, row), field, *Data1);
    });
    G_ECHENCE->setEditHandler(u"regler"_s, [this](int, const QVariant& v) { reglerEcheance(v.toBool()); });
}

void TF_Debiteur::posterEnQuittant(QWidget* ancien, QWidget* nouveau)
{
    // Leaving a grid posts the row edited in place; a refusal is shown and
    // the row stays in edit for the user to correct or cancel.
    for (DataGrid* g : {G_Debiteur_Paiement, G_ECHENCE}) {
        if (!ancien || !g->isAncestorOf(ancien) || (nouveau && g->isAncestorOf(nouveau)))
            continue;
        // A pick list's popup belongs to the grid's editor.
        if (nouveau && nouveau->window() != window())
            continue;
        Dataset* ds = g->dataset();
        if (ds && ds->isEditing())
            tulm::widgets::runGuarded([ds] { ds->post(); });
    }
}

void TF_Debiteur::afficherObservationPaiement()
{
    Dataset& p = Debiteur_Paiement;
    Observation_Paiement->setPlainText(p.isActive() && !p.isEmpty() ? p.value(u"Observation"_s).toString()
                                                                     : QString());
}

void TF_Debiteur::rafraichirReste()
{
    Dataset& d = Data1->Debiteur;
    m_reste = Money();
    const bool ligne = d.isActive() && !d.isEmpty();
    m_resteCle = ligne ? QVariantList{d.value(u"Num_Client"_s), d.value(u"Num_Debiteur"_s),
                                      d.value(u"Creances_Total"_s)}
                       : QVariantList{};
    if (ligne && !d.value(u"Num_Debiteur"_s).isNull())
        m_reste = tulm::casework::DebiteurStore::resteAPayer(Data1->C1, d.value(u"Num_Client"_s),
                                                             d.value(u"Num_Debiteur"_s));
    Rest_Creance->setText(tulm::db::DatasetModel::displayText(QVariant::fromValue(m_reste)));
}

// --- show, close --------------------------------------------------------------------------------

void TF_Debiteur::chargerListes()
{
    remplir(Nature_Creance, tulm::casework::DebiteurStore::naturesCreance(Data1->C1));
    remplir(Suivie_Par, tulm::casework::DebiteurStore::utilisateurs(Data1->C1));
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
        passationRecherche();
        for (Dataset* ds : {&Data1->Debiteur_P_amiable, &Data1->Debiteur_P_judiciaires, &Data1->Debiteur_Avocat,
                            &Data1->Debiteur_Avocat_judicaires, &Data1->Trub, &Debiteur_Paiement, &Debiteur_Echeance,
                            &Data1->Debiteur_SMS, &Data1->Debiteur_Facture_Client}) {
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

void TF_Debiteur::passationRecherche()
{
    if (Data1->Rech_Debiteur)
        Data1->Debiteur.locate(u"Num_Code_Debiteur"_s, Data1->Num_Debiteur_Rech);
    Data1->Rech_Debiteur = false;
}

void TF_Debiteur::passationRappel()
{
    const QString genre = Data1->Look_debiteur;
    if (genre.isEmpty())
        return;
    QTabWidget* t = recordTabs();
    const QVariant date = Data1->Look_date_rapel.date();
    const auto montrer = [this, t](int onglet) {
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
        for (bool ok = a.first(); ok && !a.isEmpty(); ok = a.next()) {
            if (Data1->Debiteur_Avocat_judicaires.locate({u"Procedure1"_s, u"Date_Rappel"_s},
                                                         {Data1->Look_procedure, date}))
                break;
            if (a.recNo() == a.recordCount() - 1)
                break;
        }
    }
}

void TF_Debiteur::fermerDetails()
{
    for (Dataset* ds : {&Debiteur_Paiement, &Debiteur_Echeance, &Data1->Debiteur_P_amiable,
                        &Data1->Debiteur_P_judiciaires, &Data1->Debiteur_Avocat_judicaires, &Data1->Debiteur_Avocat,
                        &Data1->Trub, &Data1->Debiteur_SMS, &Data1->Debiteur_Facture_Client}) {
        tulm::widgets::runGuarded([ds] {
            if (ds->isEditing())
                ds->cancel();
            ds->close();
        });
    }
}

void TF_Debiteur::done(int result)
{
    fermerDetails();
    RecordForm::done(result); // discards an unposted edit and closes Debiteur (its filter goes)
}

// --- validation, confirmation, deletion --------------------------------------------------------

void TF_Debiteur::validateRecord()
{
    Dataset& d = dataset();
    if (!checkRequired())
        return;
    if (d.state() == Dataset::Insert) {
        // The same name among the debtors of every client is probably the
        // same person typed again: a warning, not a refusal.
        if (tulm::casework::DebiteurStore::nomExiste(Data1->C1, d.value(u"Nom"_s), d.value(u"Prenom"_s)))
            Messages::information(u"Debiteur Existe Vous les vous Ajoutter un Autre"_s);
    }
    if (d.isEditing())
        d.post();
}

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
    tulm::casework::DebiteurStore::supprimerPieces(Data1->C1, d.value(u"Num_Client"_s), d.value(u"Num_Debiteur"_s));
    d.remove();
    tr.commit();
}

// --- fees and total claim ------------------------------------------------------------------------

namespace {

// The debt, penalty and total claim of the debtor being edited, from the
// parts it counts.
void stockerCreance(Dataset& d, Money penalite, const tulm::casework::PartsComptees& parts)
{
    const auto total = tulm::casework::creancesTotal(montant(d, u"Montant_Creance"_s), montant(d, u"HONORAIRES_TTC"_s),
                                                     montant(d, u"Frais_Depot_Dossier_TTC"_s), penalite, parts);
    d[u"Dette"_s] = total.Dette;
    d[u"Penalite"_s] = total.Penalite;
    d[u"Creances_Total"_s] = total.Creances_Total;
}

// Runs a fee dialog over the debtor put in edit; on OK `calcul` sets the
// computed columns and the claim is recomputed, all in one post.
template <typename Dialogue>
void commandeFrais(QWidget* owner, const std::function<void(Dataset&)>& calcul)
{
    Dataset& d = Data1->Debiteur;
    if (!d.isActive() || d.isEmpty())
        return;
    if (!d.isEditing())
        d.edit();
    // Cancelled or failed, the dialog leaves the debtor as it was.
    try {
        Dialogue dialogue(owner);
        if (ModalRunner::run(dialogue) != QDialog::Accepted) {
            d.cancel();
            return;
        }
    } catch (...) {
        d.cancel();
        throw;
    }
    calcul(d);
    tulm::casework::PartsComptees parts;
    parts.C_Montant_Creance = d.value(u"C_Montant_Creance"_s).toBool();
    parts.C_HONORAIRES_TTC = d.value(u"C_HONORAIRES_TTC"_s).toBool();
    parts.C_Frais_Depot_Dossier_TTC = d.value(u"C_Frais_Depot_Dossier_TTC"_s).toBool();
    parts.C_Penalite = d.value(u"C_Penalite"_s).toBool();
    stockerCreance(d, montant(d, u"Penalite"_s), parts);
    d.post();
}

void stockerHonoraires(Dataset& d, const tulm::casework::Honoraires& h)
{
    d[u"Montant_Creance"_s] = h.Montant_Creance;
    d[u"Taux_HONORAIRES"_s] = h.Taux_HONORAIRES;
    d[u"HONORAIRES_HT"_s] = h.HONORAIRES_HT;
    d[u"HONORAIRES_TVA"_s] = h.HONORAIRES_TVA;
    d[u"HONORAIRES_TTC"_s] = h.HONORAIRES_TTC;
}

} // namespace

void TF_Debiteur::Debiteur_Frais_Depot_DossierClick()
{
    commandeFrais<TF_ajoutter_Frais_Depot_Dossier>(this, [](Dataset& d) {
        const auto f = tulm::casework::fraisDepotDossier(montant(d, u"Frais_Depot_Dossier_HT"_s),
                                                         montant(d, u"Frais_Depot_Dossier_Taxe_Tva"_s));
        d[u"Frais_Depot_Dossier_Taxe_Tva"_s] = f.Frais_Depot_Dossier_Taxe_Tva;
        d[u"Frais_Depot_Dossier_TVA"_s] = f.Frais_Depot_Dossier_TVA;
        d[u"Frais_Depot_Dossier_TTC"_s] = f.Frais_Depot_Dossier_TTC;
    });
}

void TF_Debiteur::Debiteur_HONORAIRESClick()
{
    commandeFrais<TF_ajoutter_HONORAIRES>(this, [](Dataset& d) {
        const auto tranches = tulm::casework::DebiteurStore::tranchesHonoraires(Data1->C1);
        stockerHonoraires(d, tulm::casework::honorairesTranche(montant(d, u"Montant_Creance"_s), tranches,
                                                               montant(d, u"HONORAIRES_Taxe_Tva"_s)));
    });
}

void TF_Debiteur::Debiteur_HONORAIRES_SpecialeClick()
{
    commandeFrais<TF_ajoutter_HONORAIRES_Speciale>(this, [](Dataset& d) {
        stockerHonoraires(d, tulm::casework::honoraires(montant(d, u"Montant_Creance"_s),
                                                        montant(d, u"Taux_HONORAIRES"_s),
                                                        montant(d, u"HONORAIRES_Taxe_Tva"_s)));
    });
}

void TF_Debiteur::Debiteur_Creances_TotalClick()
{
    Dataset& d = Data1->Debiteur;
    if (!d.isActive() || d.isEmpty())
        return;
    TF_Creances_Total dialogue(this);
    dialogue.setMontants(montant(d, u"Montant_Creance"_s), montant(d, u"HONORAIRES_TTC"_s),
                         montant(d, u"Frais_Depot_Dossier_TTC"_s));
    dialogue.setPenalite(montant(d, u"Penalite"_s));
    dialogue.setCoches(d.value(u"C_Montant_Creance"_s).toBool(), d.value(u"C_HONORAIRES_TTC"_s).toBool(),
                       d.value(u"C_Frais_Depot_Dossier_TTC"_s).toBool(), d.value(u"C_Penalite"_s).toBool());
    if (ModalRunner::run(dialogue) != QDialog::Accepted)
        return;
    tulm::casework::PartsComptees parts;
    parts.C_Montant_Creance = dialogue.coche(1);
    parts.C_HONORAIRES_TTC = dialogue.coche(2);
    parts.C_Frais_Depot_Dossier_TTC = dialogue.coche(3);
    parts.C_Penalite = dialogue.coche(4);
    // An unticked penalty counts as 0 whatever the box holds.
    const Money penalite = parts.C_Penalite ? dialogue.penalite().value_or(Money()) : Money();
    if (!d.isEditing())
        d.edit();
    try {
        stockerCreance(d, penalite, parts);
        d[u"C_Montant_Creance"_s] = parts.C_Montant_Creance;
        d[u"C_HONORAIRES_TTC"_s] = parts.C_HONORAIRES_TTC;
        d[u"C_Frais_Depot_Dossier_TTC"_s] = parts.C_Frais_Depot_Dossier_TTC;
        d[u"C_Penalite"_s] = parts.C_Penalite;
        d.post();
    } catch (...) {
        // The dialog never leaves the debtor in edit.
        d.cancel();
        throw;
    }
}

void TF_Debiteur::Regler1Click()
{
    Dataset& d = Data1->Debiteur;
    if (!d.isActive() || d.isEmpty())
        return;
    if (!d.isEditing())
        d.edit();
    d[u"Regler"_s] = Regler1->isChecked();
    d[u"utilisateur_Regler"_s] = Data1->currentUser();
    d.post();
}

// --- payments --------------------------------------------------------------------------------------

namespace {

// The settle checks of a payment or an instalment, on the row's values as
// they are before the tick: the first missing value is said and the row's
// pending changes are dropped.
bool reglementComplet(Dataset& d, const QString& champDate)
{
    const std::pair<QString, QString> verifs[] = {{champDate, u"Charger date de reglement"_s},
                                                  {u"Mode_reglement"_s, u"Charger le Mode_reglement"_s},
                                                  {u"Vers"_s, u"Charger Vers"_s}};
    for (const auto& [champ, message] : verifs) {
        if (vide(d.value(champ))) {
            if (d.isEditing())
                d.cancel();
            Messages::information(message);
            return false;
        }
    }
    return true;
}

void regler(Dataset& d, const QString& champDate, bool valeur)
{
    if (d.isEmpty() || !reglementComplet(d, champDate))
        return;
    if (!d.isEditing())
        d.edit();
    d[u"regler"_s] = valeur;
    d[u"utilisateur_regler"_s] = Data1->currentUser();
    d.post();
}

} // namespace

void TF_Debiteur::reglerPaiement(bool valeur)
{
    regler(Debiteur_Paiement, u"Date_paiement"_s, valeur);
}

void TF_Debiteur::reglerEcheance(bool valeur)
{
    regler(Debiteur_Echeance, u"date_reglement"_s, valeur);
}

void TF_Debiteur::saisirPaiement()
{
    Dataset& p = Debiteur_Paiement;
    // A dialog that fails leaves no payment half made behind it, as a
    // cancelled one does: the next one starts afresh.
    try {
        TF_Ajoutter_Paiement_Avocat dialogue(this, p);
        if (p.state() == Dataset::Insert)
            dialogue.setVers(u"Client"_s);
        // A payment whose amount box was emptied records nothing.
        if (ModalRunner::run(dialogue) != QDialog::Accepted || p.value(u"Montant"_s).isNull()) {
            p.cancel();
            return;
        }
        // Written with the debtor's stamps, or not at all; the error is
        // said and the payment is entered again.
        p.post();
    } catch (...) {
        p.cancel();
        throw;
    }
}

void TF_Debiteur::Debiteur_Paiement_CreeClick()
{
    Dataset& p = Debiteur_Paiement;
    if (!p.isActive() || Data1->Debiteur.isEmpty() || Data1->Debiteur.value(u"Num_Debiteur"_s).isNull())
        return;
    p.append();
    saisirPaiement();
}

void TF_Debiteur::Debiteur_Paiement_ModifierClick()
{
    Dataset& p = Debiteur_Paiement;
    if (!p.isActive() || p.isEmpty() || p.value(u"regler"_s).toBool())
        return;
    p.edit();
    saisirPaiement();
}

void TF_Debiteur::Debiteur_Paiement_SupprimerClick()
{
    Dataset& p = Debiteur_Paiement;
    if (!p.isActive() || p.isEmpty())
        return;
    if (p.value(u"regler"_s).toBool()) {
        Messages::information(u"Paiement regler"_s);
        return;
    }
    if (!Messages::confirmDeletion(true))
        return;
    p.remove();
}

// --- instalments ------------------------------------------------------------------------------------

void TF_Debiteur::Debiteur_Echeances_CreeClick()
{
    Dataset& e = Debiteur_Echeance;
    Dataset& d = Data1->Debiteur;
    if (!e.isActive() || d.isEmpty() || d.value(u"Num_Debiteur"_s).isNull())
        return;
    // A schedule with a settled instalment is never rebuilt.
    const int regler = e.fieldIndex(u"regler");
    for (int row = 0; row < e.recordCount(); ++row)
        if (e.value(row, regler).toBool())
            return;

    TF_Nombre_ECH dialogue(this);
    dialogue.setNombre(e.recordCount());
    dialogue.setDateDebut(Data1->GetDateServer().addMonths(1));
    if (ModalRunner::run(dialogue) != QDialog::Accepted)
        return;
    const std::optional<int> n = dialogue.nombre();
    if (!n) {
        Messages::warning(u"Le nombre d'échéances doit être un nombre entier supérieur ou égal à 1."_s);
        return;
    }
    rafraichirReste();
    const QList<Money> sommes = tulm::casework::sommesEcheances(m_reste, *n);
    const QVariant client = d.value(u"Num_Client"_s);
    const QVariant debiteur = d.value(u"Num_Debiteur"_s);

    // The old schedule goes and the new one comes in one transaction.
    try {
        tulm::db::Transaction tr(Data1->C1);
        tulm::casework::DebiteurStore::supprimerEcheances(Data1->C1, client, debiteur);
        e.refresh();
        for (int i = 1; i <= *n; ++i) {
            e.append();
            e[u"Num"_s] = i;
            e[u"Vers"_s] = dialogue.vers();
            e[u"date_ech"_s] = tulm::casework::dateEcheance(dialogue.dateDebut(), i);
            e[u"Mode_reglement"_s] = dialogue.modeReglement();
            e[u"Somme"_s] = sommes[i - 1];
            e.post();
        }
        tr.commit();
    } catch (...) {
        if (e.isEditing())
            e.cancel();
        e.refresh(); // what the database kept: the old schedule
        if (d.isEditing())
            d.cancel();
        throw;
    }
    e.first();
}

void TF_Debiteur::Debiteur_Echeances_AjoutterClick()
{
    Dataset& e = Debiteur_Echeance;
    Dataset& d = Data1->Debiteur;
    if (!e.isActive() || d.isEmpty() || d.value(u"Num_Debiteur"_s).isNull())
        return;
    // The last instalment is the one with the highest number.
    qint64 num = 0;
    QDate date;
    QString mode = u"CASH"_s;
    const int fNum = e.fieldIndex(u"Num");
    const int fDate = e.fieldIndex(u"date_ech");
    const int fMode = e.fieldIndex(u"Mode_reglement");
    for (int row = 0; row < e.recordCount(); ++row) {
        const qint64 n = e.value(row, fNum).toLongLong();
        if (n >= num) {
            num = n;
            date = e.value(row, fDate).toDate();
            mode = e.value(row, fMode).toString();
        }
    }
    // An empty schedule starts a month from today, as a new schedule does.
    date = date.isValid() ? date.addMonths(1) : Data1->GetDateServer().addMonths(1);
    if (e.isEditing())
        e.post();
    // Its number is the data module's: the next within the debtor.
    e.append();
    try {
        e[u"date_ech"_s] = date;
        e[u"Mode_reglement"_s] = mode;
        e.post();
    } catch (...) {
        e.cancel();
        throw;
    }
}
