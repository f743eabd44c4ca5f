/*
 * Builds the main window from static tables of tabs, commands and navigation items, then opens
 * business windows by class name through a registry of factories filled by other code. A show
 * leads to FormShow, which logs a user in and calls utilisateurConnecte to set the title, skin and
 * rights. Tache_Open turns the task rows into enabled ribbon buttons and right flags, and the
 * navigation bar reads those same button states as its gates. The data module and the user dialog
 * are globals that must exist before a login starts.
 */
#include "core/U_PRINCIPAL.h"

#include "core/Rights.h"
#include "core/U_Data1.h"
#include "core/U_User.h"
#include "core/U_a_propos.h"
#include "sys/RegionalFormats.h"
#include "widgets/Abort.h"
#include "widgets/Application.h"
#include "widgets/Messages.h"
#include "widgets/ModalRunner.h"
#include "widgets/NavigationBar.h"
#include "widgets/Ribbon.h"
#include "widgets/Skins.h"

#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

using namespace Qt::StringLiterals;
using tulm::widgets::Messages;
using tulm::widgets::ModalRunner;
using tulm::widgets::Skins;

// Set at the end of the constructor and cleared by the destructor; openForm uses it as the owner
// when the caller gives none.
TF_PRINCIPAL* F_PRINCIPAL = nullptr;

// Shown on controls whose window or action is not registered, and by navigation() when such an
// item is clicked.
const QString TF_PRINCIPAL::ProchaineVersion = u"Disponible dans une prochaine version"_s;
const QString TF_PRINCIPAL::NonAutorise = u"Vous n'êtes pas autorisé"_s;

namespace {

// What a ribbon command does.
enum class Genre {
    Fenetre, // opens a business window (by class name)
    Propre,  // one of the main window's own operations
    Inerte,  // no action (some still gate a navigation item)
    Inscrite, // an operation another library registers (registerCommand): off until it does
    Regle,   // not a command: the rule between two groups
};

// One row of the ribbon. The name is the key shared by the button, the task rows read in
// Tache_Open and registerCommand, so renaming a command here cuts it off from its stored rights.
// It is null on the Regle rows only.
struct Commande {
    const char* onglet;
    const char* nom;
    const char* libelle;
    bool actif;             // enabled when the window is created
    Genre genre;
    // Key into the form registry, set on the Fenetre rows and null on the others.
    const char* fenetre = nullptr;
    const char* bulle = nullptr; // hint when it differs from the caption
    bool rechDebiteur = false;   // clears Data1.Rech_Debiteur before opening
};

struct Onglet {
    const char* nom;
    const char* libelle;
};

// Gives the order of the tabs. A command whose tab name matches no row here gets no button,
// because construireRuban walks the commands once per tab.
const Onglet Onglets[] = {
    {"Fichier", "Fichier"}, {"Outils", "Outils"},   {"Table1", "Tables"}, {"Tables2", "Tables2"},
    {"Rappel1", "Rappel"},  {"Etats", "Etats"},     {"Trésorerie", "Trésorerie"},
    {"Stat", "Stat"},       {"Affichage", "Affichage"}, {"Aide", "Aide"},
    {"Administratur", "Administratur"},
};

// Must stay equal to the name of the tab's row in Onglets, since showing and hiding go by this
// key.
const QString Administration = u"Administratur"_s;

// Every command in the order of its tab; the administration tab's commands
// that act are disabled at creation like every other guarded command, so
// that only a task opens them.
const Commande Commandes[] = {
    {"Fichier", "B_Quitter", " Quitter  ", true, Genre::Propre},
    {"Fichier", "B_Societe", " Société  ", false, Genre::Fenetre, "TF_Societe"},
    {"Fichier", "B_Changer_Utulisateur", "Changer Utulisateur", true, Genre::Propre},

    {"Outils", "B_Ouvrir_un_Archive", "Ouvrir un Archive", false, Genre::Propre},
    {"Outils", "B_Fermer_larchive", "Fermer l'Archive", false, Genre::Propre},
    {"Outils", nullptr, nullptr, false, Genre::Regle},
    {"Outils", "B_Sauvgarder", " Souvgarder  ", false, Genre::Propre, nullptr, " Sauvgarder"},
    {"Outils", "B_Utilisateur", " Utilisateur  ", false, Genre::Fenetre, "TF_Utilisateur"},
    {"Outils", "B_Assistant", " Assistant  ", true, Genre::Inerte},
    {"Outils", "B_Parametre", " Paramétre  ", false, Genre::Inerte},

    {"Table1", "B_Client", " Clients  ", false, Genre::Fenetre, "TF_Client", nullptr, true},
    {"Table1", "B_Liste_Debiteur", " Liste des Debiteurs", false, Genre::Fenetre, "TF_Liste_Debiteur"},
    {"Table1", "B_Avocat", " Avocats  ", false, Genre::Fenetre, "TF_Avocat"},
    {"Table1", nullptr, nullptr, false, Genre::Regle},
    {"Table1", "B_Rapport", " Rapports  ", false, Genre::Fenetre, "TF_Rapport"},
    {"Table1", "B_Personnel", "Personnel  ", false, Genre::Fenetre, "TF_Personnel"},
    {"Table1", "B_Reclamation", "Reclamation  ", false, Genre::Fenetre, "TF_Reclamation"},
    {"Table1", "B_Procedure", " Procedures  ", false, Genre::Fenetre, "TF_Procedure"},
    {"Table1", "B_Taux_Taxe", " Taux_Taxe  ", false, Genre::Fenetre, "TF_Taux_Taxe"},
    {"Table1", "B_Paiement_utilisateur", "Paiement utilisateur", false, Genre::Fenetre, "TF_Paiement_utilisateur"},
    {"Table1", "B_Prospection", " Prospection  ", false, Genre::Fenetre, "TF_Prospection"},
    {"Table1", "B_Client_List_Noir", "Client List Noir  ", false, Genre::Inerte},
    {"Table1", "B_Debiteur_Banque", "Debiteur Banque", false, Genre::Fenetre, "TF_Debiteur_Banque"},

    {"Tables2", "B_Jour_Justification", "Jour Justification", false, Genre::Fenetre, "TF_Jour_Justification"},
    {"Tables2", "B_Message_SMS", " Message_SMS  ", false, Genre::Fenetre, "TF_Message_SMS"},
    {"Tables2", "B_Compte", " Compte  ", false, Genre::Fenetre, "TF_Compte"},
    {"Tables2", "B_Order_Virement", " Order Virement", false, Genre::Fenetre, "TF_Order_Virement"},
    {"Tables2", "B_Reparer_Base_", "Reparer Base ", false, Genre::Fenetre, "TF_Reparer_Base_Time"},
    {"Tables2", "B_Taux_Dudaredudido_user", "Taux Dudaredudido user", false, Genre::Fenetre,
     "TF_Taux_Dudaredudido_user"},

    {"Rappel1", "B_Rappel", " Rappel  ", false, Genre::Fenetre, "TF_Rappel"},
    {"Rappel1", "B_Rappel_Banque", "Rappel Banque", false, Genre::Fenetre, "TF_Rappel_Banque"},
    {"Rappel1", "B_Control", " Control  ", false, Genre::Fenetre, "TF_Control"},
    {"Rappel1", "B_Message_Admin", "Message Admin", false, Genre::Fenetre, "TF_Debiteur_Message_Admin"},

    {"Etats", "B_Etat_Avocat", "Etat Avocat", false, Genre::Fenetre, "TF_Etat_Avocat"},
    {"Etats", "B_REMISE_DE_CHEQUE_NATIXIS", "REMISE DE CHEQUE NATIXIS", false, Genre::Fenetre,
     "TF_REMISE_DE_CHEQUE_NATIXIS"},

    {"Trésorerie", "B_Les_Comptes", "Les Comptes", false, Genre::Fenetre, "TF_Comptes"},
    {"Trésorerie", "B_Decaissement", "Décaissement  ", false, Genre::Fenetre, "TF_Encaissement_decaissement",
     " Décaissement  "},

    {"Stat", "B_Stat_Contract", "Stat Contract", false, Genre::Fenetre, "TF_Stat_Contract"},
    {"Stat", "B_Stat_Debiteur", "Stat Debiteur", false, Genre::Fenetre, "TF_Stat_Debiteur"},
    {"Stat", "B_Stat_Paiement_Debiteur", "Stat Paiement Debiteur", false, Genre::Fenetre,
     "TF_Stat_Paiement_Debiteur"},
    {"Stat", "B_Stat_Impression", "Stat Impression", false, Genre::Fenetre, "TF_Stat_Impression"},
    {"Stat", "B_Stat_Debiteur_Banque", "Stat Debiteur Banque", false, Genre::Fenetre, "TF_Stat_Debiteur_Banque"},
    {"Stat", "B_Versement_Client_Local", "Versement Client Local", false, Genre::Fenetre,
     "TF_Versement_Client_Local"},
    {"Stat", "B_Stat_Facture", "Stat Facture", false, Genre::Fenetre, "TF_Stat_Facture"},
    {"Stat", "B_Stat_Taux_Dudaredudido_Global", "Stat Taux Dudaredudido Global", true, Genre::Fenetre,
     "TF_Stat_Taux_Dudaredudido_Global"},

    {"Affichage", "B_Affichage", "New Skin Chooser", true, Genre::Propre},

    {"Aide", "B_Telecharger_Mise_a_Jour", "Mise à Jour", true, Genre::Fenetre, "TFicheMiseAJour", "Mise a Jour"},
    {"Aide", "B_Apropos", " A_propos  ", true, Genre::Propre},

    {"Administratur", "B_Tache", " Tache  ", false, Genre::Fenetre, "TF_tache"},
    {"Administratur", "B_Option", " Option  ", true, Genre::Inerte},
    {"Administratur", "B_Vider_Tous_Les_Tables", "Vider Tous Les Tables", true, Genre::Inerte},
    {"Administratur", "B_Restore_La_BASE_Principal", "Restore La BASE Principal", true, Genre::Inerte},
    {"Administratur", "B_Reparer_BASE", " Reparer BASE", false, Genre::Fenetre, "TF_Reparer_BASE"},
    {"Administratur", "B_Send_Message", "Send_Message", false, Genre::Inscrite},
};

// Rows without a name are skipped before the comparison. The pointer returned leads into the
// static table, so it stays valid and must not be deleted; an unknown name gives null.
const Commande* trouverCommande(const QString& name)
{
    for (const Commande& c : Commandes) {
        if (c.nom && name == QLatin1StringView(c.nom))
            return &c;
    }
    return nullptr;
}

// The navigation bar's first group: each item opens a window, most of them
// only while the ribbon command named in `porte` is enabled.
struct Element {
    const char* nom;
    const char* libelle;
    const char* porte; // nullptr: no gate
    // Not necessarily the window of the gating command: B1_Debiteur_Banque3 is gated by
    // B_Debiteur_Banque, which opens TF_Debiteur_Banque, while the item opens
    // TF_Liste_Debiteur_Banque.
    const char* fenetre;
    bool rechDebiteur = false;
};

// A gate must name a command of the ribbon table, otherwise navigation() finds no button and
// refuses the item to everyone. RDV3 and B1_Retard_Paiement have no gate and open for any user
// once their form is registered.
const Element Elements[] = {
    {"Clients3", "Clients", "B_Client", "TF_Client", true},
    {"Rappel3", "Rappel", "B_Rappel", "TF_Rappel"},
    {"B_Liste_Debiteur3", "Liste des Debiteurs", "B_Liste_Debiteur", "TF_Liste_Debiteur"},
    {"Avocats3", "Avocats", "B_Avocat", "TF_Avocat"},
    {"Rapports3", "Rapports", "B_Rapport", "TF_Rapport"},
    {"Procedures3", "Procedures", "B_Procedure", "TF_Procedure"},
    {"RDV3", "RDV", nullptr, "TF_utilisateur_Rondi_veau"},
    {"B1_REMISE_DE_CHEQUE_NATIXIS3", "Remise de  Cheque", "B_REMISE_DE_CHEQUE_NATIXIS",
     "TF_REMISE_DE_CHEQUE_NATIXIS"},
    {"B1_Debiteur_Banque3", "Liste des Debiteurs Banque", "B_Debiteur_Banque", "TF_Liste_Debiteur_Banque"},
    {"Rappel_Banque3", "Rappel_Banque", "B_Rappel_Banque", "TF_Rappel_Banque"},
    {"B_Stat_Debiteur_Banque3", "Stat Debiteur Banque", "B_Stat_Debiteur_Banque", "TF_Stat_Debiteur_Banque"},
    {"B_Control2", "Control", "B_Control", "TF_Control"},
    {"Clients_List_Noir3", "Clients_List_Noir", "B_Client_List_Noir", "TF_Client_List_Noir"},
    {"B_Message_Admin1", "Message_Admin", "B_Message_Admin", "TF_Debiteur_Message_Admin", true},
    {"B1_Personnel", "Personnel", "B_Personnel", "TF_Personnel"},
    {"B1_Retard_Paiement", "Retard de Paiement", nullptr, "TF_Alert_Retard_Paiement"},
    {"B1_Reclamation", "Reclamation", "B_Reclamation", "TF_Reclamation"},
};

const QString GroupeClients = u"Clients2"_s;
const QString GroupeQuitter = u"Quitter"_s;
// Opened without a click: by the timer after activation and by appel_user after a change of user.
const QString AlerteRetard = u"TF_Alert_Retard_Paiement"_s;

// Colour of each tab's command pictures.
QColor couleurOnglet(const QString& tab)
{
    static const QHash<QString, QColor> colours{
        {u"Fichier"_s, QColor(0x2f, 0x5f, 0x9e)},   {u"Outils"_s, QColor(0x5b, 0x6b, 0x7f)},
        {u"Table1"_s, QColor(0x1f, 0x7a, 0x6d)},    {u"Tables2"_s, QColor(0x3d, 0x7a, 0x3a)},
        {u"Rappel1"_s, QColor(0xc0, 0x6a, 0x16)},   {u"Etats"_s, QColor(0x7a, 0x4a, 0x9c)},
        {u"Trésorerie"_s, QColor(0x9a, 0x7b, 0x12)}, {u"Stat"_s, QColor(0x1d, 0x6f, 0xa8)},
        {u"Affichage"_s, QColor(0x8a, 0x3e, 0x6a)}, {u"Aide"_s, QColor(0x2a, 0x7f, 0xb5)},
        {u"Administratur"_s, QColor(0xa3, 0x2f, 0x2f)},
    };
    // A tab missing from the table falls back to this grey instead of an invalid colour.
    return colours.value(tab, QColor(0x44, 0x55, 0x66));
}

// The hash is built on first use, so a form registered during static initialisation, before main()
// runs, still finds it constructed.
QHash<QString, TF_PRINCIPAL::FormFactory>& registre()
{
    static QHash<QString, TF_PRINCIPAL::FormFactory> forms;
    return forms;
}

// Keyed by command name and built on first use like the form registry. An entry here takes
// precedence over what the table says the command does.
QHash<QString, std::function<void()>>& actionsInscrites()
{
    static QHash<QString, std::function<void()>> actions;
    return actions;
}

// The cast fails both when there is no application object and when it is a plain QCoreApplication;
// either case throws instead of giving callers a null pointer.
QApplication* application()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        throw std::logic_error("the main window needs a QApplication");
    return app;
}

// Callers get a reference they need not test: a missing data module becomes an exception, which
// ends the action when the call comes through garde or gardeNom.
TData1& donnees()
{
    if (!Data1)
        throw std::logic_error("the main window needs the data module");
    return *Data1;
}

TF_User& dialogueUtilisateur()
{
    if (!F_User)
        throw std::logic_error("the main window needs the change-of-user dialog");
    return *F_User;
}

// Handlers of clicks and timers: an error ends the action, not the program.
template <typename Action>
auto garde(Action action)
{
    // The action is copied into the returned functor because the connection outlives the function
    // that made it.
    return [action] { tulm::widgets::runGuarded(action); };
}
template <typename Action>
auto gardeNom(Action action)
{
    return [action](const QString& name) { tulm::widgets::runGuarded([&] { action(name); }); };
}

// The picture in the centre, kept in proportion whatever the window's size.
class ImageCentre final : public QWidget {
public:
    explicit ImageCentre(QWidget* parent) : QWidget(parent)
    {
        setObjectName(u"cxImage1"_s);
        setMinimumSize(200, 150);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Window));
        // The picture takes at most 92 % of the widget at the ratio 960 to 600. In a widget of
        // 1000 by 800 the limit is 920 by 736, which gives 920 by 575, drawn from x = 40 and y =
        // 112.
        const QSize wanted = QSize(960, 600).scaled(size() * 0.92, Qt::KeepAspectRatio);
        // The cache is measured in device pixels: 920 by 575 on a screen of ratio 2 needs 1840 by
        // 1150. It is drawn again only when the size or the ratio changes, and the ratio is then
        // set on it so that it paints at its logical size.
        if (m_cache.size() != wanted * devicePixelRatioF()) {
            m_cache = tulm::core::ImageAccueil(wanted * devicePixelRatioF());
            m_cache.setDevicePixelRatio(devicePixelRatioF());
        }
        const QRect target(QPoint((width() - wanted.width()) / 2, (height() - wanted.height()) / 2), wanted);
        p.drawPixmap(target, m_cache);
    }

private:
    QPixmap m_cache;
};

} // namespace

// --- registry ------------------------------------------------------------------

void TF_PRINCIPAL::registerForm(const QString& formClass, FormFactory factory)
{
    // An empty function would fail only when the window is opened; refusing it here reports the
    // error where it is made.
    if (!factory)
        throw std::invalid_argument("registerForm needs a factory");
    // A second registration of the same class replaces the first. The ribbon consults the registry
    // while it is built, so forms belong here before the window is created; for a later one, the
    // button waits for a Tache_Open that finds a valid task row.
    registre().insert(formClass, std::move(factory));
}

void TF_PRINCIPAL::unregisterForm(const QString& formClass)
{
    // A window already running is not affected, as openForm works on its own copy of the factory.
    // A button left enabled then does nothing, because commande() checks availability again.
    registre().remove(formClass);
}

void TF_PRINCIPAL::registerCommand(const QString& command, std::function<void()> action)
{
    if (!action)
        throw std::invalid_argument("registerCommand needs an action");
    // The name must also be a row of the command table: commande() ignores any other, even with an
    // action stored for it.
    actionsInscrites().insert(command, std::move(action));
}

bool TF_PRINCIPAL::isFormRegistered(const QString& formClass)
{
    return registre().contains(formClass);
}

bool TF_PRINCIPAL::commandeDisponible(const QString& command) const
{
    const Commande* c = trouverCommande(command);
    if (!c)
        return false;
    // A registered action is enough by itself, even for a Fenetre command whose form is not
    // registered.
    if (actionsInscrites().contains(command))
        return true;
    switch (c->genre) {
    case Genre::Fenetre:
        return isFormRegistered(QLatin1StringView(c->fenetre));
    case Genre::Inscrite:
    case Genre::Regle:
        return false;
    // Inert commands count as available so that Tache_Open may enable them. B_Client_List_Noir
    // opens nothing, yet its enabled state decides whether the navigation item Clients_List_Noir3
    // may open its window.
    case Genre::Propre:
    case Genre::Inerte:
        return true;
    }
    return false;
}

// --- construction ------------------------------------------------------------------

TF_PRINCIPAL::TF_PRINCIPAL(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(u"F_PRINCIPAL"_s);
    setWindowTitle(u"F_PRINCIPAL"_s);
    setWindowIcon(QIcon(tulm::core::LogoApplication(64)));
    resize(1280, 800);

    construireRuban();
    construireNavigation();
    construireCentre();
    construireBarreEtat();

    // Single shot: each activation of the window restarts the two seconds, so the timeout is
    // counted from the latest one.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(u"Timer1"_s);
    Timer1->setSingleShot(true);
    Timer1->setInterval(2000);
    connect(Timer1, &QTimer::timeout, this, garde([this] { Timer1Timer(); }));

    // Keyboard preview: the window sees every key before the focused control.
    qApp->installEventFilter(this);
    // Published last: if a step above throws, the destructor does not run, and the global would
    // otherwise point to a dead window.
    F_PRINCIPAL = this;
}

TF_PRINCIPAL::~TF_PRINCIPAL()
{
    // The test keeps the destruction of one window from clearing the pointer to another created
    // after it.
    if (F_PRINCIPAL == this)
        F_PRINCIPAL = nullptr;
}

void TF_PRINCIPAL::construireRuban()
{
    dxRibbon1 = new tulm::widgets::Ribbon;
    dxRibbon1->setObjectName(u"dxRibbon1"_s);
    setMenuWidget(dxRibbon1);

    // Tabs follow the order of Onglets, and within a tab the commands follow the order of
    // Commandes, so moving a row in either table moves it on screen.
    for (const Onglet& o : Onglets) {
        const QString tab = QString::fromUtf8(o.nom);
        tulm::widgets::RibbonPage* page = dxRibbon1->addTab(tab, QString::fromUtf8(o.libelle));
        const QColor colour = couleurOnglet(tab);
        for (const Commande& c : Commandes) {
            if (QString::fromUtf8(c.onglet) != tab)
                continue;
            // Handled before the name is read, because separator rows have neither name nor
            // caption.
            if (c.genre == Genre::Regle) {
                page->addSeparator();
                continue;
            }
            const QString name = QString::fromUtf8(c.nom);
            const QString caption = QString::fromUtf8(c.libelle);
            QToolButton* button = nullptr;
            // The one command shown as a gallery instead of a plain button. It is also kept as a
            // QToolButton, so the enabling below applies to it as well; its choices arrive through
            // skinChosen.
            if (name == u"B_Affichage") {
                B_Affichage = new tulm::widgets::SkinGallery;
                B_Affichage->setObjectName(name);
                page->addWidget(B_Affichage);
                button = B_Affichage;
            } else {
                // The hint is the caption unless the row gives its own: B_Sauvgarder is captioned
                // " Souvgarder  " but hinted " Sauvgarder".
                button = page->addButton(name, caption, c.bulle ? QString::fromUtf8(c.bulle) : caption,
                                         QIcon(tulm::core::ImageCommande(name, colour, 64)));
            }
            button->setEnabled(c.actif);
            // Availability overrides the table: B_Telecharger_Mise_a_Jour is marked active, yet it
            // is disabled here when TFicheMiseAJour is not registered.
            if (!commandeDisponible(name)) {
                // Nothing to run yet: no task can enable it.
                button->setEnabled(false);
                button->setToolTip(ProchaineVersion);
                button->setStatusTip(ProchaineVersion);
            }
        }
    }
    // Taken once all the states above are final, because Tache_Open goes back to this snapshot
    // before applying a user's rights. A state changed later in construction would be lost at the
    // first login.
    dxRibbon1->snapshotInitialStates();
    dxRibbon1->setCurrentTab(u"Fichier"_s);

    connect(dxRibbon1, &tulm::widgets::Ribbon::triggered, this,
            gardeNom([this](const QString& name) { commande(name); }));
    connect(B_Affichage, &tulm::widgets::SkinGallery::skinChosen, this,
            gardeNom([this](const QString& name) { B_AffichageSkinChanged(name); }));
}

void TF_PRINCIPAL::construireNavigation()
{
    dxNavBar1 = new tulm::widgets::NavigationBar;
    dxNavBar1->setObjectName(u"dxNavBar1"_s);
    dxNavBar1->addGroup(GroupeClients, u"Clients"_s, true);
    const QColor colour(0x2f, 0x5f, 0x9e);
    for (const Element& e : Elements) {
        const QString name = QString::fromUtf8(e.nom);
        // A gated item uses the picture name of its ribbon command, so the two look related; an
        // ungated one uses its own name.
        QToolButton* item = dxNavBar1->addItem(GroupeClients, name, QString::fromUtf8(e.libelle),
                                              QIcon(tulm::core::ImageCommande(QString::fromUtf8(e.porte ? e.porte : e.nom),
                                                                              colour, 48)));
        // Only the hint changes: the item stays clickable, and navigation() answers the click with
        // the same message.
        if (!isFormRegistered(QString::fromUtf8(e.fenetre)))
            item->setToolTip(ProchaineVersion);
    }
    dxNavBar1->addGroup(GroupeQuitter, u"Quitter"_s, false);

    connect(dxNavBar1, &tulm::widgets::NavigationBar::itemClicked, this,
            gardeNom([this](const QString& item) { navigation(item); }));
    connect(dxNavBar1, &tulm::widgets::NavigationBar::groupHeaderClicked, this, [this](const QString& group) {
        // This group has no items, so its header itself serves as the button.
        if (group == GroupeQuitter)
            QuitterClick();
    });

    auto* dock = new QDockWidget;
    dock->setObjectName(u"dockNavigation"_s);
    dock->setWidget(dxNavBar1);
    dock->setTitleBarWidget(new QWidget(dock)); // a fixed pane, not a floating tool window
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    // Equal minimum and maximum widths stop the user from resizing the pane.
    dock->setMinimumWidth(tulm::widgets::NavigationBar::DefaultWidth);
    dock->setMaximumWidth(tulm::widgets::NavigationBar::DefaultWidth);
    addDockWidget(Qt::LeftDockWidgetArea, dock);
}

void TF_PRINCIPAL::construireCentre()
{
    auto* centre = new QWidget;
    centre->setObjectName(u"centre"_s);
    auto* column = new QVBoxLayout(centre);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // A hidden widget takes no room in a layout, so the centre starts without the banner and moves
    // down when it is shown.
    Panel_ARCHIVE = new QLabel(u" BASE "_s);
    Panel_ARCHIVE->setObjectName(u"Panel_ARCHIVE"_s);
    Panel_ARCHIVE->setAlignment(Qt::AlignCenter);
    Panel_ARCHIVE->setStyleSheet(
        u"#Panel_ARCHIVE { background: #ffeb3b; color: #3a2f00; font-weight: bold; padding: 6px;"
        " border-bottom: 1px solid #c9b400; }"_s);
    Panel_ARCHIVE->hide();
    column->addWidget(Panel_ARCHIVE);

    Panel1 = new QWidget;
    Panel1->setObjectName(u"Panel1"_s);
    auto* inner = new QVBoxLayout(Panel1);
    inner->setContentsMargins(12, 12, 12, 12);
    cxImage1 = new ImageCentre(Panel1);
    inner->addWidget(cxImage1);
    // The stretch of 1 gives Panel1 the spare height, while the banner keeps its natural one.
    column->addWidget(Panel1, 1);
    setCentralWidget(centre);
}

void TF_PRINCIPAL::construireBarreEtat()
{
    Panel3 = new QStatusBar;
    Panel3->setObjectName(u"Panel3"_s);
    Panel3->setSizeGripEnabled(false);
    Server1 = new QLabel(u"Server : "_s);
    Server1->setObjectName(u"Server1"_s);
    Server1->setStyleSheet(u"#Server1 { background: #a8e063; color: #10300a; padding: 2px 10px;"
                           " border-radius: 2px; }"_s);
    // An ordinary status bar widget is covered while a temporary message shows, such as the status
    // tip of an unavailable command; the permanent ones added below stay visible.
    Panel3->addWidget(Server1);
    auto* label = new QLabel(u"Mise a Jour : "_s);
    label->setObjectName(u"Label_Mise_a_jour"_s);
    Mise_a_jour = new QLabel;
    Mise_a_jour->setObjectName(u"Mise_a_jour"_s);
    Mise_a_jour->setContentsMargins(0, 0, 8, 0);
    Panel3->addPermanentWidget(label);
    Panel3->addPermanentWidget(Mise_a_jour);
    setStatusBar(Panel3);
}

void TF_PRINCIPAL::afficherDateProgramme(QDate date)
{
    Mise_a_jour->setText(tulm::sys::regional::formatDate(date));
}

// --- commands ------------------------------------------------------------------------

void TF_PRINCIPAL::commande(const QString& name)
{
    // Unknown and unavailable names are ignored without a message. The user's right is not tested
    // here: it lives in the enabled state of the button, so code calling this directly has to look
    // at that first.
    const Commande* c = trouverCommande(name);
    if (!c || !commandeDisponible(name))
        return;
    // Looked up before the genre, so a registered action replaces the built-in behaviour of any
    // command in the table, not only that of the Inscrite ones.
    if (const auto action = actionsInscrites().constFind(name); action != actionsInscrites().cend()) {
        (*action)();
        return;
    }
    if (c->genre == Genre::Fenetre) {
        // Done before opening because ouvrirFenetre runs the window modally and returns only once
        // it has closed.
        if (c->rechDebiteur)
            donnees().Rech_Debiteur = false;
        ouvrirFenetre(QString::fromUtf8(c->fenetre));
    } else if (name == u"B_Quitter") {
        QuitterClick();
    } else if (name == u"B_Changer_Utulisateur") {
        B_Changer_UtulisateurClick();
    } else if (name == u"B_Apropos") {
        ouvrirApropos();
    } else if (name == u"B_Sauvgarder") {
        B_SauvgarderClick();
    } else if (name == u"B_Ouvrir_un_Archive") {
        B_Ouvrir_un_ArchiveClick();
    } else if (name == u"B_Fermer_larchive") {
        B_Fermer_larchiveClick();
    }
    // B_Affichage acts through its gallery; the inert commands do nothing.
}

// Checks in a fixed order: first that the form exists, then the user's right. An unregistered
// window is therefore announced as coming later, even to a user who would be refused. An unknown
// item does nothing.
void TF_PRINCIPAL::navigation(const QString& item)
{
    for (const Element& e : Elements) {
        if (item != QLatin1StringView(e.nom))
            continue;
        const QString form = QString::fromUtf8(e.fenetre);
        if (!isFormRegistered(form)) {
            Messages::information(ProchaineVersion);
            return;
        }
        if (e.porte) {
            // The button's state is the single source of the right: once Tache_Open has disabled
            // B_Client, for instance, Clients3 is refused too, with no second list to maintain.
            const QToolButton* gate = dxRibbon1->button(QString::fromUtf8(e.porte));
            if (!gate || !gate->isEnabled()) {
                Messages::information(NonAutorise);
                // Ends the action after the message. The itemClicked connection is wrapped by
                // gardeNom; any other caller must be ready for this exception.
                throw tulm::widgets::Abort{};
            }
        }
        if (e.rechDebiteur)
            donnees().Rech_Debiteur = false;
        ouvrirFenetre(form);
        return;
    }
}

bool TF_PRINCIPAL::ouvrirFenetre(const QString& formClass)
{
    return openForm(formClass, this);
}

bool TF_PRINCIPAL::openForm(const QString& formClass, QWidget* owner)
{
    const auto it = registre().constFind(formClass);
    if (it == registre().constEnd())
        return false;
    // A copy: the window may register others while it runs.
    const FormFactory factory = *it;
    // The dialog has a possible Qt parent and a unique_ptr. The unique_ptr deletes it on return,
    // and a QObject removes itself from its parent when destroyed, so it is not deleted twice.
    std::unique_ptr<QDialog> window = factory(owner ? owner : F_PRINCIPAL);
    if (!window)
        return false;
    ModalRunner::run(*window);
    // True means that the window was run, not that the user accepted it.
    return true;
}

void TF_PRINCIPAL::ouvrirApropos()
{
    // A local object may have a parent here because it is destroyed on return, before the main
    // window.
    TF_A_propos about(this);
    ModalRunner::run(about);
}

// --- login completion, change of user, rights -----------------------------------------

void TF_PRINCIPAL::masquerAdministration()
{
    dxRibbon1->setCollapsed(true);
    montrerAdministration(false);
}

void TF_PRINCIPAL::montrerAdministration(bool visible)
{
    dxRibbon1->setTabVisible(Administration, visible);
    // The strip's width changes with its tabs.
    dxRibbon1->tabBar()->updateGeometry();
}

// Starts the login whenever the program shows the window. With Login_Fait already set FormShow
// runs at once, as there is nothing to ask; otherwise it is queued until the event loop regains
// control.
void TF_PRINCIPAL::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Spontaneous shows come from the window system, as when a minimised window is restored;
    // without this test each of them would start a login again.
    if (event->spontaneous())
        return;
    masquerAdministration();
    // The login dialog is not run from inside the show itself: the window
    // first appears, then asks.
    if (Data1 && Data1->Login_Fait)
        tulm::widgets::runGuarded([this] { FormShow(); });
    else
        QMetaObject::invokeMethod(this, garde([this] { FormShow(); }), Qt::QueuedConnection);
}

// Completes a login in one of two ways. If Login_Fait is set, the user is taken from the data
// module, whose utilisateur table must already be on that user's row since the skin is read from
// it. Otherwise the dialog returns until a user is accepted, and cancelling closes the main
// window.
void TF_PRINCIPAL::FormShow()
{
    masquerAdministration();
    TData1& data = donnees();
    TF_User& dialog = dialogueUtilisateur();
    if (data.Login_Fait) {
        dialog.setNomUtilisateur(data.currentUser());
    } else {
        for (;;) {
            dialog.PASS->clear();
            dialog.PASS->setFocus();
            if (ModalRunner::run(dialog) != QDialog::Accepted) {
                dialog.PASS->clear();
                close();
                return;
            }
            const QString name = dialog.nomUtilisateur();
            // The row is looked up only after verifier() succeeds. Both must hold: without the
            // move to the user's row, the skin would be read from, and later saved to, another
            // user's record.
            if (dialog.verifier() && positionnerUtilisateur(name))
                break;
        }
    }
    // The flag serves for one show only; the next show of the window asks for a login again.
    data.Login_Fait = false;
    dialog.PASS->clear();
    utilisateurConnecte();
}

// Changes the user without closing the window. Unlike in FormShow, cancelling keeps the session:
// title, skin and rights are untouched, because they are replaced only after the loop ends with an
// accepted user.
void TF_PRINCIPAL::appel_user()
{
    // The administration tab is not handed on to whoever logs in next.
    montrerAdministration(false);
    TData1& data = donnees();
    TF_User& dialog = dialogueUtilisateur();
    // Kept so that a cancelled dialog can put the previous name back after the field is emptied
    // below.
    dialog.OLD_user->setText(data.currentUser());
    dialog.setNomUtilisateur(QString());
    for (;;) {
        dialog.PASS->clear();
        dialog.PASS->setFocus();
        if (ModalRunner::run(dialog) != QDialog::Accepted) {
            // The previous user stays logged in: the data module never left
            // his row, the dialog shows him again.
            dialog.PASS->clear();
            dialog.setNomUtilisateur(dialog.OLD_user->text());
            return;
        }
        const QString name = dialog.nomUtilisateur();
        if (dialog.verifier() && positionnerUtilisateur(name))
            break;
    }
    utilisateurConnecte();
    // The late-payment alert of the new user, at once.
    ouvrirFenetre(AlerteRetard);
}

// Moves the user table to the row of the given name, opening the table if needed, and reads it
// again once before giving up. On false the login loops ask again; on true the row stays current
// for the skin and for saving it.
bool TF_PRINCIPAL::positionnerUtilisateur(const QString& name)
{
    tulm::db::Dataset& users = donnees().utilisateur;
    if (!users.isActive())
        users.open();
    if (users.locate(u"utilisateur"_s, name))
        return true;
    // A user added by another workstation since the table was read.
    users.refresh();
    return users.locate(u"utilisateur"_s, name);
}

// Needs the utilisateur table on the new user's row, so it comes after positionnerUtilisateur or a
// login already done. It sets the title and skin, then the rights.
void TF_PRINCIPAL::utilisateurConnecte()
{
    setWindowTitle(u"Utulisateur= "_s + donnees().currentUser());
    appliquerSkinUtilisateur();
    Tache_Open();
}

void TF_PRINCIPAL::appliquerSkinUtilisateur()
{
    const QString stored = donnees().utilisateur.value(u"style"_s).toString();
    // An unknown stored name shows the default skin but stays stored as it is.
    Skins::apply(*application(), stored.isEmpty() ? Skins::defaultName() : stored);
    // Uses the skin in force, not the stored name, so the ribbon and navigation bar match the rest
    // when an unknown name fell back to the default.
    appliquerSchema(Skins::current());
}

void TF_PRINCIPAL::appliquerSchema(const QString& name)
{
    dxRibbon1->setColorScheme(name);
    dxNavBar1->setColorScheme(name);
    // The picture's background comes from the palette. update() only queues the repaint, so it
    // uses the palette in force by then, even when B_AffichageSkinChanged calls this before
    // applying the skin.
    cxImage1->update();
}

void TF_PRINCIPAL::B_AffichageSkinChanged(const QString& name)
{
    appliquerSchema(name);
    Skins::apply(*application(), name);
    tulm::db::Dataset& users = donnees().utilisateur;
    // Without a user row the skin still applies to the session but is not saved.
    if (!users.isActive() || users.isEmpty())
        return;
    // Writes to the current row, which the login left on the connected user, so the choice comes
    // back at the next login.
    users.edit();
    users[u"style"_s] = name;
    users.post();
}

// Rebuilds the rights from nothing, then applies the task rows. A right without a row stays false,
// and a button without one returns to its state at construction, so nothing carries over from the
// previous user.
void TF_PRINCIPAL::Tache_Open()
{
    TData1& data = donnees();
    // Every name in rightNames() must have a flag in the data module, because the pointer is used
    // here without a test; task names below may lack one.
    for (const QString& right : tulm::core::rightNames())
        *data.right(right) = false;
    dxRibbon1->restoreInitialStates();

    tulm::db::Dataset& tasks = data.utilisateur_tache;
    // Read afresh: the rights may have changed since the rows were read.
    const bool wasOpen = tasks.isActive();
    if (wasOpen)
        tasks.refresh();
    else
        tasks.open();
    // A row may drive a button, a right flag or both. With tache "B_Client" and valide true, the
    // Clients button is enabled, which also opens the gate of Clients3. If two rows name the same
    // task, the last one read decides.
    for (bool more = tasks.first(); more && !tasks.eof(); more = tasks.next()) {
        const QString task = tasks.value(u"tache"_s).toString();
        const bool valide = tasks.value(u"valide"_s).toBool();
        // A task cannot enable a command that has nothing to run. With valide false, a button
        // active from the start, such as B_Assistant, is disabled as well.
        if (QToolButton* button = dxRibbon1->button(task); button && commandeDisponible(task))
            button->setEnabled(valide);
        if (bool* right = data.right(task))
            *right = valide;
    }
    // The table is left as it was found: closed only if it was opened here.
    if (!wasOpen)
        tasks.close();
}

// --- timer, activation, keyboard -----------------------------------------------------------

void TF_PRINCIPAL::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Activation starts the delay before the late-payment alert. On deactivation the held keys are
    // forgotten, because their release goes to another window and F11 would otherwise seem pressed
    // for good.
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            Timer1->start();
        else
            m_touchesTenues.clear();
    }
}

void TF_PRINCIPAL::Timer1Timer()
{
    Timer1->stop();
    if (!AlerteRetardEnAttente)
        return;
    // Cleared before the alert opens: closing that modal window activates the main one again and
    // restarts the timer, which would otherwise show the alert over and over.
    AlerteRetardEnAttente = false;
    ouvrirFenetre(AlerteRetard);
}

// Installed on the application, so events of all its objects pass here. Only keys sent to widgets
// of this window count, which leaves out those typed in dialogs; the event is watched and then
// passed on, so the focused control still gets it.
bool TF_PRINCIPAL::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this)
            basculerAdministration(event);
    }
    return QMainWindow::eventFilter(watched, event);
}

void TF_PRINCIPAL::basculerAdministration(QEvent* event)
{
    auto* key = static_cast<QKeyEvent*>(event);
    // Some platforms report a held key as repeated releases and presses, which would empty and
    // refill the set and toggle the tab again and again.
    if (key->isAutoRepeat())
        return;
    const int k = key->key();
    if (k != Qt::Key_F11 && k != Qt::Key_F12)
        return;
    // The release makes the key count again: to toggle the tab once more, at least one of the two
    // keys must be let go and pressed anew.
    if (event->type() == QEvent::KeyRelease) {
        m_touchesTenues.remove(k);
        return;
    }
    // A key event passed on to the parents of the focused widget comes here
    // once per parent: only its first arrival counts.
    if (m_touchesTenues.contains(k))
        return;
    m_touchesTenues.insert(k);
    const Qt::KeyboardModifiers held = key->modifiers();
    // Works in either order. With Ctrl and Shift held, F11 puts one key in the set and nothing
    // happens; F12 then completes the pair and flips the tab. The modifiers are read from the
    // second key's event, so they must still be down at that moment.
    if ((held & Qt::ShiftModifier) && (held & Qt::ControlModifier) && m_touchesTenues.contains(Qt::Key_F11)
        && m_touchesTenues.contains(Qt::Key_F12))
        montrerAdministration(!dxRibbon1->isTabVisible(Administration));
}
