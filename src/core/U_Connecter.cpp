/*
 * Takes the user from a chosen server to a database connection and then to a checked login.
 * Reachability probes, database discovery and the database box each run on their own schedule and
 * meet in TryConnect, which connects Data1 once a server, a database and a reachable network are
 * all there. FConnectedTo remembers the connected pair so that repeated events do not reconnect,
 * and LoginOff clears it together with the login fields. The lists shown are rebuilt from m_list,
 * the stored connection list, with the scan results added for servers. Closing the dialog by any
 * result stops discovery and probes, while a network scan runs on its own thread and reports back
 * through ScanOwner.
 */
#include "core/U_Connecter.h"
#include "widgets/DetachWindow.h"

#include "core/DatabaseListing.h"
#include "core/U_Data1.h"
#include "core/U_Mot_De_Passe_Base.h"
#include "core/U_ScanSQL.h"
#include "core/U_User.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "sys/Secrets.h"
#include "sys/Settings.h"
#include "widgets/Abort.h"
#include "widgets/Application.h"
#include "widgets/LoadingSplash.h"
#include "widgets/Messages.h"
#include "widgets/ModalRunner.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <thread>

using namespace Qt::StringLiterals;
using tulm::widgets::Messages;

// Names the form constructed last. The destructor resets it only if it still points to the form
// being destroyed, so an older form going away does not hide a newer one.
TF_Connecter* F_Connecter = nullptr;

namespace {
// The form whose local-network scan is running: one scan at a time.
TF_Connecter* ScanOwner = nullptr;
} // namespace

namespace {

// The window has a fixed size, so the login side gets what the panel leaves: 815 - 290 = 525
// pixels.
constexpr int FormWidth = 815;
constexpr int FormHeight = 400;
constexpr int SidePanelWidth = 290;

// The style sheet below spells the same two colours as #1f5fa8 and #123361; a change here needs
// the same change there.
const QColor Accent(0x1f, 0x5f, 0xa8);
const QColor AccentDark(0x12, 0x33, 0x61);

// Runs a handler wired by this form: an error ends that one action with the
// application's message instead of crossing Qt's event code.
template <typename F>
auto guard(TF_Connecter* form, F f)
{
    // The generic parameter pack swallows whatever the signal sends, so methods without parameters
    // can serve clicked(bool) and textChanged(QString) alike. The raw form pointer stays valid
    // because the connections use the form as their context and end with it.
    return [form, f](auto&&...) { tulm::widgets::runGuarded([&] { (form->*f)(); }); };
}

// The login picture: an arrow entering a door.
QPixmap loginPicture()
{
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.drawPolyline(QPolygonF{{11, 3}, {17, 3}, {17, 17}, {11, 17}});
    p.drawLine(QPointF(3, 10), QPointF(12, 10));
    p.drawPolyline(QPolygonF{{8.5, 6.5}, {12, 10}, {8.5, 13.5}});
    return pm;
}

// The same picture faded to grey: the look of the login while it is off.
QPixmap greyed(const QPixmap& source)
{
    // ARGB32 guarantees that a scan line is an array of QRgb, which the cast below relies on.
    QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int g = 0xe8;
            // The colour is replaced and only the shape survives through the alpha: an opaque
            // pixel goes from 255 to 255 * 3 / 4 = 191, a transparent one stays 0.
            line[x] = qRgba(g, g, g, qAlpha(line[x]) * 3 / 4);
        }
    }
    return QPixmap::fromImage(image);
}

QPixmap keyPicture()
{
    QPixmap pm(18, 18);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x5a, 0x6b, 0x80), 2.0, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(2, 6, 7, 7));
    p.drawLine(QPointF(9, 9.5), QPointF(16, 9.5));
    p.drawLine(QPointF(13.5, 9.5), QPointF(13.5, 12.5));
    p.drawLine(QPointF(16, 9.5), QPointF(16, 12.5));
    return pm;
}

// The emblem of the side panel: a database drum in a ring.
QPixmap emblem()
{
    QPixmap pm(76, 76);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 150), 2));
    p.setBrush(QColor(255, 255, 255, 28));
    p.drawEllipse(QRectF(2, 2, 72, 72));
    const QColor body(255, 255, 255, 235);
    p.setPen(QPen(AccentDark, 1.2));
    // Drawn from the bottom up, with tops at 40, 30 and 20, so that each disc covers the upper
    // edge of the one beneath it.
    for (int level = 2; level >= 0; --level) {
        const qreal top = 20 + level * 10;
        p.setBrush(body);
        p.drawRect(QRectF(22, top + 4, 32, 9));
        p.drawEllipse(QRectF(22, top + 8, 32, 9));
        p.drawEllipse(QRectF(22, top, 32, 9));
    }
    return pm;
}

// A drop-down list in the form's look: the style sheet draws the box, the
// chevron is drawn here (a style sheet can only take it from a file).
class DropDown : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The base class paints first; the chevron would otherwise disappear under the styled box.
        QComboBox::paintEvent(event);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(isEnabled() ? QColor(0x5a, 0x6b, 0x80) : QColor(0xc3, 0xcb, 0xd5), 1.6, Qt::SolidLine,
                      Qt::RoundCap, Qt::RoundJoin));
        // The centre lies 14.5 pixels from the right edge, inside the 26-pixel drop-down strip the
        // style sheet reserves. Changing that width means moving this point too.
        const QPointF c(width() - 14.5, height() / 2.0);
        p.drawPolyline(QPolygonF{c + QPointF(-4, -2), c + QPointF(0, 2), c + QPointF(4, -2)});
    }
};

QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // The style sheet finds captions by this dynamic property, through QLabel[caption="true"], so
    // they need no object names.
    label->setProperty("caption", true);
    return label;
}

QPushButton* flatButton(const QString& name, const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setFlat(true);
    // Push buttons in a QDialog are auto-default and could be pressed by Enter; here eventFilter
    // decides what Enter does.
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Most selectors are object names given in buildForm, so renaming an object there silently drops
// its style. The arrow image is switched off because DropDown paints its own.
const QString StyleSheet = uR"(
#F_Connecter { background: #ffffff; }
#Panneau {
    background: qlineargradient(x1:0, y1:0, x2:0.4, y2:1, stop:0 #1f5fa8, stop:1 #123361);
}
#Panneau QLabel { color: #ffffff; background: transparent; }
#Version_Application { color: #c9dbf2; font-weight: normal; }
#Bas_de_page { color: #9fb8d9; font-weight: normal; }
#Titre { color: #16345c; }
#Sous_titre { color: #6b7a8c; font-weight: normal; }
QLabel[caption="true"] { color: #4a5a6e; }
QComboBox, QLineEdit {
    border: 1px solid #c3cfdd; border-radius: 4px; padding: 4px 8px; min-height: 22px;
    background: #ffffff; color: #1b2633; selection-background-color: #1f5fa8; font-weight: bold;
}
QComboBox QLineEdit { border: none; padding: 0; min-height: 0; }
QComboBox::drop-down { border: none; width: 26px; }
QComboBox::down-arrow { image: none; }
QComboBox:focus, QLineEdit:focus { border: 1px solid #1f5fa8; }
QComboBox:disabled, QLineEdit:disabled { background: #f1f4f8; color: #9aa6b4; border-color: #dde3ea; }
#PASS { lineedit-password-character: 9679; }
#B_PASS { border: 1px solid #c3cfdd; border-radius: 4px; background: #f6f8fb; min-width: 32px; min-height: 30px; }
#B_PASS:disabled { background: #f1f4f8; border-color: #dde3ea; }
#Login {
    background: #1f5fa8; color: #ffffff; border: none; border-radius: 5px;
    padding: 8px 26px; min-height: 22px;
}
#Login:hover { background: #2a6fbf; }
#Login:pressed { background: #184d8a; }
#Login:disabled { background: #b7c2cf; color: #eef1f5; }
#Anuller { color: #c0392b; border: none; padding: 8px 14px; }
#Anuller:hover { color: #e74c3c; }
#B_DELETE_DATABASE, #B_Scan_Serveur { color: #6b7a8c; border: 1px dashed #c3cfdd; border-radius: 4px; padding: 4px 10px; }
#B_DELETE_DATABASE:hover { color: #c0392b; border-color: #c0392b; }
#Separateur { background: #e3e8ef; }
#B_Scan_Serveur:disabled { color: #b0b9c4; }
)"_s;

} // namespace

// --- creation ----------------------------------------------------------------------

TF_Connecter::TF_Connecter(QWidget* parent) : TF_Connecter(Options{}, parent) {}

// The widgets must exist before FormCreate runs, since it fills them and connects their signals.
// The global pointer is set first, so it is already valid during both steps.
TF_Connecter::TF_Connecter(const Options& options, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_options(options), m_list(options.baseFolder)
{
    F_Connecter = this;
    setObjectName(u"F_Connecter"_s);
    setWindowTitle(u"Connexion"_s);
    buildForm();
    FormCreate();
}

TF_Connecter::~TF_Connecter()
{
    if (ScanOwner == this)
        ScanOwner = nullptr; // a scan still running is dropped
    tulm::widgets::detachWindow(this);
    // The probe's callback captures this form, so the probe object is destroyed before the members
    // it would use.
    FProbes.reset();
    if (F_Connecter == this)
        F_Connecter = nullptr;
}

// Creates and arranges the widgets without connecting a single signal. That is left to FormCreate,
// so that nothing set here can start a handler.
void TF_Connecter::buildForm()
{
    setFixedSize(FormWidth, FormHeight);
    QFont font(u"Arial"_s);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(9);
    font.setBold(true);
    setFont(font);
    setStyleSheet(StyleSheet);

    // Side panel: the program's name and version.
    auto* panel = new QFrame(this);
    panel->setObjectName(u"Panneau"_s);
    panel->setFixedWidth(SidePanelWidth);
    panel->setAttribute(Qt::WA_StyledBackground);

    auto* picture = new QLabel(panel);
    picture->setObjectName(u"Embleme"_s);
    picture->setPixmap(emblem());
    picture->setAlignment(Qt::AlignCenter);

    Nom_Application = new QLabel(panel);
    Nom_Application->setObjectName(u"Nom_Application"_s);
    Nom_Application->setAlignment(Qt::AlignCenter);
    // Equals the panel width less its two side margins of 20, that is 250 pixels;
    // FitApplicationName measures the name against this width.
    Nom_Application->setFixedWidth(SidePanelWidth - 40);
    QFont nameFont = font;
    nameFont.setPointSize(17);
    Nom_Application->setFont(nameFont);

    Version_Application = new QLabel(panel);
    Version_Application->setObjectName(u"Version_Application"_s);
    Version_Application->setAlignment(Qt::AlignCenter);

    Bas_de_page = new QLabel(panel);
    Bas_de_page->setObjectName(u"Bas_de_page"_s);
    Bas_de_page->setAlignment(Qt::AlignCenter);
    QFont small = font;
    small.setPointSize(8);
    Bas_de_page->setFont(small);

    auto* side = new QVBoxLayout(panel);
    side->setContentsMargins(20, 28, 20, 18);
    side->setSpacing(6);
    side->addStretch(3);
    side->addWidget(picture, 0, Qt::AlignHCenter);
    side->addSpacing(10);
    side->addWidget(Nom_Application, 0, Qt::AlignHCenter);
    side->addWidget(Version_Application, 0, Qt::AlignHCenter);
    side->addStretch(4);
    side->addWidget(Bas_de_page, 0, Qt::AlignHCenter);

    // Right-hand side: server, database, user and password.
    auto* body = new QWidget(this);
    body->setObjectName(u"Corps"_s);

    auto* title = new QLabel(u"Bienvenue"_s, body);
    title->setObjectName(u"Titre"_s);
    QFont titleFont = font;
    titleFont.setPointSize(18);
    title->setFont(titleFont);
    auto* subtitle = new QLabel(u"Choisissez le serveur et la base, puis identifiez-vous."_s, body);
    subtitle->setObjectName(u"Sous_titre"_s);

    ip_List = new DropDown(body);
    ip_List->setObjectName(u"ip_List"_s);
    // Editable so that an address missing from the list can be typed. NoInsert keeps Qt from
    // adding the typed text as an item; Enter hands it to SelectServer through eventFilter
    // instead.
    ip_List->setEditable(true);
    ip_List->setInsertPolicy(QComboBox::NoInsert);
    // Stands only until FormCreate calls FillServerList, which clears the box and fills it anew.
    ip_List->addItem(u"127.0.0.1"_s);

    DBList = new DropDown(body);
    DBList->setObjectName(u"DBList"_s);

    CH = new DropDown(body);
    CH->setObjectName(u"CH"_s);
    CH->setEditable(true);
    CH->setInsertPolicy(QComboBox::NoInsert);
    // A name typed in another case than stored is another name.
    if (CH->completer())
        CH->completer()->setCaseSensitivity(Qt::CaseSensitive);

    PASS = new QLineEdit(body);
    PASS->setObjectName(u"PASS"_s);
    PASS->setEchoMode(QLineEdit::Password);
    PASS->setAlignment(Qt::AlignCenter);
    PASS->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);

    B_PASS = new QPushButton(body);
    B_PASS->setObjectName(u"B_PASS"_s);
    B_PASS->setIcon(QIcon(keyPicture()));
    B_PASS->setAutoDefault(false);
    // Without focus, a click on this button leaves the cursor in the field being edited, and Tab
    // goes from the password straight to the login button.
    B_PASS->setFocusPolicy(Qt::NoFocus);

    Spinner = new tulm::widgets::ActivityDots(body);
    Spinner->setObjectName(u"Spinner"_s);
    Spinner->setFixedWidth(110);

    m_loginA = loginPicture();
    Login = new QPushButton(u"Connexion"_s, body);
    Login->setObjectName(u"Login"_s);
    // Enter in the user and password fields reaches LoginClick through eventFilter, so the button
    // must not answer the key as well.
    Login->setAutoDefault(false);
    Login->setCursor(Qt::PointingHandCursor);
    Login->setIconSize(m_loginA.size());

    Anuller = flatButton(u"Anuller"_s, u"Fermer"_s, body);
    B_DELETE_DATABASE = flatButton(u"B_DELETE_DATABASE"_s, u"DELETE"_s, body);
    // Both maintenance buttons start hidden; ToggleHiddenCommands reads the state of this one to
    // decide whether F1 shows or hides.
    B_DELETE_DATABASE->hide();
    B_Scan_Serveur = flatButton(u"B_Scan_Serveur"_s, u"Scan Serveur"_s, body);
    B_Scan_Serveur->hide();

    auto* serverCaption = new QHBoxLayout;
    serverCaption->setContentsMargins(0, 0, 0, 0);
    serverCaption->addWidget(caption(u"Serveur"_s, body));
    serverCaption->addStretch(1);
    serverCaption->addWidget(Spinner, 0, Qt::AlignVCenter);

    auto* password = new QHBoxLayout;
    password->setContentsMargins(0, 0, 0, 0);
    password->setSpacing(6);
    password->addWidget(PASS, 1);
    password->addWidget(B_PASS);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(5);
    grid->addLayout(serverCaption, 0, 0);
    grid->addWidget(caption(u"Base de données"_s, body), 0, 1);
    grid->addWidget(ip_List, 1, 0);
    grid->addWidget(DBList, 1, 1);
    grid->setRowMinimumHeight(2, 14);
    grid->addWidget(caption(u"Utilisateur"_s, body), 3, 0);
    grid->addWidget(caption(u"Mot de passe"_s, body), 3, 1);
    grid->addWidget(CH, 4, 0);
    grid->addLayout(password, 4, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    auto* maintenance = new QHBoxLayout;
    maintenance->setContentsMargins(0, 0, 0, 0);
    maintenance->addWidget(B_Scan_Serveur);
    maintenance->addWidget(B_DELETE_DATABASE);
    maintenance->addStretch(1);

    auto* commands = new QHBoxLayout;
    commands->setContentsMargins(0, 0, 0, 0);
    commands->addStretch(1);
    commands->addWidget(Anuller);
    commands->addSpacing(6);
    commands->addWidget(Login);

    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(40, 34, 40, 26);
    column->setSpacing(0);
    column->addWidget(title);
    column->addSpacing(2);
    column->addWidget(subtitle);
    column->addSpacing(26);
    column->addLayout(grid);
    column->addSpacing(12);
    column->addLayout(maintenance);
    column->addStretch(1);
    auto* rule = new QFrame(body);
    rule->setObjectName(u"Separateur"_s);
    rule->setFixedHeight(1);
    column->addWidget(rule);
    column->addSpacing(14);
    column->addLayout(commands);

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(panel);
    root->addWidget(body, 1);

    setTabOrder(ip_List, DBList);
    setTabOrder(DBList, CH);
    setTabOrder(CH, PASS);
    setTabOrder(PASS, Login);
    setTabOrder(Login, Anuller);
}

// Reads the workstation's settings, prepares discovery, fills the lists and only then connects the
// signals. Discovery and probes do not start here but in FormShow.
void TF_Connecter::FormCreate()
{
    PASS->clear();
    FScanned.clear();
    // Shown only once drawn: WMFadeIn after the first paint.
    setWindowOpacity(0.0);
    // Derived from the picture buildForm made, and needed before the first LoginOff below, which
    // puts it on the button.
    FLoginOff = greyed(m_loginA);
    HideSpinner();

    // The workstation's engine and how its servers are reached.
    namespace keys = tulm::sys::keys;
    const tulm::sys::Settings settings;
    m_engine = tulm::db::engineFromName(settings.value(keys::Engine));
    tulm::db::ConnectionParams server;
    server.engine = m_engine;
    // The embedded engine needs just its data folder; port, user and password are read for a
    // server engine alone, so m_port is not set from the settings here for Sqlite.
    if (m_engine == tulm::db::Engine::Sqlite) {
        server.dataFolder = settings.value(keys::Data_Folder);
    } else {
        const int port = settings.value(keys::Server_Port);
        // A bare conversion to quint16 would wrap, turning 70000 into 4464; clamped first, it
        // becomes 65535, and a negative value becomes 0.
        m_port = quint16(std::clamp(port, 0, 65535));
        server.port = port;
        server.user = settings.value(keys::Db_User);
        // With no stored password the value is an empty string, so the lister can still be built.
        server.password = tulm::sys::Secrets::instance().read(keys::Db_Password).value_or(QString());
    }
    // Made a child of the form, which therefore owns it and deletes it.
    m_discovery = new tulm::core::DatabaseDiscovery(
        tulm::core::DatabaseDiscovery::ServerLister(server, m_options.listingProbeTimeoutMs), this);
    connect(m_discovery, &tulm::core::DatabaseDiscovery::finished, this,
            [this](const QString& host, const QStringList& names) {
                tulm::widgets::runGuarded([&] { DiscoveryResult(host, names); });
            });

    // Must come before the two fills below: it sets FLanData, which ServerIP() returns and both
    // lists are built around. LoginOff comes in between so that the login fields start disabled.
    CreateLanData();
    LoginOff();
    FillDatabaseList({});
    FillServerList(ServerIP());

    // Connected after the first filling, so that building the list is not taken for a choice of
    // server and does not call SelectServer.
    connect(ip_List, &QComboBox::currentIndexChanged, this,
            [this](int index) { tulm::widgets::runGuarded([&] { ip_ListPropertiesChange(index); }); });
    connect(DBList, &QComboBox::currentIndexChanged, this, guard(this, &TF_Connecter::DBListPropertiesChange));
    connect(PASS, &QLineEdit::textChanged, this, guard(this, &TF_Connecter::PASSPropertiesEditValueChanged));
    connect(Login, &QPushButton::clicked, this, guard(this, &TF_Connecter::LoginClick));
    // Goes straight to reject(), which ends in done() and so passes through FormClose like the
    // other ways out.
    connect(Anuller, &QPushButton::clicked, this, &QDialog::reject);
    connect(B_DELETE_DATABASE, &QPushButton::clicked, this, guard(this, &TF_Connecter::B_DELETE_DATABASEClick));
    connect(B_Scan_Serveur, &QPushButton::clicked, this, guard(this, &TF_Connecter::B_Scan_ServeurClick));

    // Key preview: F1 anywhere, Enter in the server box and the login fields,
    // Delete in the dropped-down server list.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    // QComboBox creates its popup list on demand, so the search above may not have met it and
    // view() is asked for explicitly. Installing the same filter twice does no harm, as Qt keeps
    // one entry.
    ip_List->view()->installEventFilter(this);
}

void TF_Connecter::CreateLanData()
{
    FLanData = m_list.LastIP();
}

// --- showing and closing ------------------------------------------------------------

void TF_Connecter::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A restore from the task bar also sends a show event, a spontaneous one; it must not start
    // discovery again.
    if (!event->spontaneous())
        tulm::widgets::runGuarded([this] { FormShow(); });
}

// Runs at each program-driven show. Discovery starts every time, the probe only if none is being
// watched, and the footer is written at the first show alone.
void TF_Connecter::FormShow()
{
    FitApplicationName();
    Version_Application->setText(u"Version: "_s + QCoreApplication::applicationVersion());
    // After the first paint: the window appears already drawn.
    QTimer::singleShot(0, this, [this] { WMFadeIn(); });
    StartDiscovery(ServerIP());
    // FormClose resets this flag, so a dialog shown again after closing gets a new probe, while a
    // second show without a close keeps the running one.
    if (!m_watching) {
        m_watching = true;
        if (m_engine == tulm::db::Engine::Sqlite) {
            // The local data folder is always there; the listing just
            // started connects once it has filled the database list.
            FLanReachable = true;
        } else {
            // Of the callbacks passed, only the one for reachability does any work; it leads to
            // LanStatus, which connects or switches the login off. The others are deliberately
            // empty.
            FProbes = std::make_unique<tulm::net::TConnectionMotileThreading>(
                ServerIP(), QString(), m_port, [](bool) {},
                [this](bool reachable) { tulm::widgets::runGuarded([&] { LanStatus(reachable); }); },
                [](bool) {}, [] { return QString(); }, m_options.probeTiming);
        }
    }
    if (!m_shownOnce) {
        m_shownOnce = true;
        Bas_de_page->setText(u"Gestion du recouvrement de créances © "_s +
                             QString::number(QDate::currentDate().year()));
    }
}

// Takes the title from the executable's name: a file called mon_programme.exe gives "MON
// PROGRAMME". completeBaseName() removes the last suffix only, so dots earlier in the name are
// kept.
void TF_Connecter::FitApplicationName()
{
    QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    name.replace(u'_', u' ');
    Nom_Application->setText(name.toUpper());
    QFont f = Nom_Application->font();
    // Shrinks one point at a time until the text fits the label's 250 pixels less 4. It stops at 7
    // points even if the name is still too wide.
    while (f.pointSize() > 7 &&
           QFontMetrics(f).horizontalAdvance(Nom_Application->text()) > Nom_Application->width() - 4)
        f.setPointSize(f.pointSize() - 1);
    Nom_Application->setFont(f);
}

void TF_Connecter::WMFadeIn()
{
    // Drawn completely first, then made visible in one step: the user never
    // sees a half-painted window.
    repaint();
    setWindowOpacity(1.0);
}

// accept(), reject() and closing the window all end here, so the clean-up in FormClose cannot be
// bypassed. It runs before the base class hides the dialog and reports the result.
void TF_Connecter::done(int r)
{
    FormClose();
    QDialog::done(r);
}

// Stops what could still call back into a closed dialog, and clears m_watching so that the next
// FormShow sets the probe up again.
void TF_Connecter::FormClose()
{
    m_discovery->cancelAll();
    FProbes.reset();
    m_watching = false;
    // The password is not kept once the dialog is gone.
    PASS->clear();
}

// --- the connection list -------------------------------------------------------------

QString TF_Connecter::ServerIP() const
{
    // The chosen server is FLanData, not the text in the box: an address being typed counts only
    // after Enter or a pick from the list.
    return FLanData.trimmed();
}

QString TF_Connecter::SelectedDatabaseName() const
{
    // Index -1 means no selection and yields an empty name, which TryConnect and
    // DBListPropertiesChange take as "nothing to log into".
    return DBList->currentIndex() >= 0 ? DBList->currentText() : QString();
}

void TF_Connecter::SetServerIP(const QString& address)
{
    // Only records the address. Refreshing the lists, the probe and discovery is the work of
    // SelectServer.
    FLanData = address.trimmed();
}

void TF_Connecter::AddDatabase(const QString& AName)
{
    // A database is stored under its server, so both names are required; with either one blank the
    // call does nothing.
    if (AName.trimmed().isEmpty() || ServerIP().isEmpty())
        return;
    if (m_list.AddDatabase(ServerIP(), AName))
        FillDatabaseList(AName.trimmed());
}

void TF_Connecter::HideDatabase(const QString& AName)
{
    // No name is preferred for the refill. If the hidden database was the selected one,
    // FillDatabaseList notices the change and either connects to the new selection or switches the
    // login off.
    if (m_list.HideDatabase(ServerIP(), AName))
        FillDatabaseList({});
}

void TF_Connecter::DeleteIP(const QString& AName)
{
    if (!AName.trimmed().isEmpty())
        m_list.DeleteIP(AName);
}

// Merges the stored servers with those of the last scan and shows the given one, without
// triggering a change of server.
void TF_Connecter::FillServerList(const QString& selection)
{
    const QStringList items = tulm::core::BuildServerList(m_list.LoadConfig(), FScanned);
    // clear() and addItems() move the current index; unblocked, each move would look like a user's
    // choice and could restart discovery through SelectServer.
    const QSignalBlocker block(ip_List);
    ip_List->clear();
    ip_List->addItems(items);
    // MatchFixedString ignores case, so a host name typed in capitals still finds its entry. An
    // address that is not listed gives -1 and is shown as plain edit text.
    const int i = ip_List->findText(selection.trimmed(), Qt::MatchFixedString);
    ip_List->setCurrentIndex(i);
    if (i < 0)
        ip_List->setEditText(selection);
}

// Rebuilds the databases of the current server and reacts only if the selected name really
// changed. When the same database merely moves to another row, no new connection is attempted.
void TF_Connecter::FillDatabaseList(const QString& preferred)
{
    const QString before = SelectedDatabaseName();
    const tulm::core::DatabaseChoice choice =
        tulm::core::BuildDatabaseList(m_list.LoadConfig(), ServerIP(), preferred);
    {
        // The refill passes through temporary selections; blocking them leaves one comparison of
        // names at the end to decide.
        const QSignalBlocker block(DBList);
        DBList->clear();
        DBList->addItems(choice.items);
        // Adding items to an empty box makes Qt select the first, so "no choice" has to be set
        // explicitly as -1.
        DBList->setCurrentIndex(choice.selected.isEmpty()
                                    ? -1
                                    : DBList->findText(choice.selected, Qt::MatchExactly | Qt::MatchCaseSensitive));
    }
    // The selection is what the login uses: a change counts as the user's.
    if (SelectedDatabaseName() != before)
        DBListPropertiesChange();
}

// --- choosing a server ---------------------------------------------------------------

void TF_Connecter::ip_ListPropertiesChange(int index)
{
    // The box reports -1 when it loses its selection, which is not a choice of server.
    if (index < 0)
        return;
    const QString address = ip_List->itemText(index).trimmed();
    // Picking the current server again, in whatever case, must not drop a working login.
    if (!address.isEmpty() && address.compare(ServerIP(), Qt::CaseInsensitive) != 0)
        SelectServer(address);
}

// The order matters. The address comes first because the later steps read ServerIP(), and
// FLanReachable is cleared before the database list is filled, so that a new selection there
// cannot connect before the new server has answered. Discovery starts last, once the stored
// databases are on show.
void TF_Connecter::SelectServer(const QString& address)
{
    SetServerIP(address);
    FLanReachable = false;
    LoginOff();
    FillDatabaseList({});
    // Before the first show there is no probe to redirect; FormShow will create one for the
    // address current by then.
    if (m_watching) {
        if (m_engine == tulm::db::Engine::Sqlite)
            FLanReachable = true;
        else if (FProbes)
            FProbes->UpdateLan(ServerIP(), m_port);
    }
    StartDiscovery(ServerIP());
}

// Starts the search for the host's databases and shows the activity dots until DiscoveryResult. If
// start() declines, no result is awaited, so the dots go and the stored list is shown.
void TF_Connecter::StartDiscovery(const QString& host)
{
    if (m_discovery->start(host)) {
        SetBusy(true);
    } else {
        SetBusy(false);
        FillDatabaseList({});
    }
}

int TF_Connecter::discoveryGeneration() const
{
    return m_discovery->generation();
}

void TF_Connecter::DiscoveryResult(const QString& host, const QStringList& names)
{
    // An empty answer changes neither the stored databases nor the last server, so a server that
    // lists nothing does not erase what was known.
    if (!names.isEmpty()) {
        m_list.MergeServerDatabases(host, names);
        m_list.SaveLastIP(host);
    }
    FillDatabaseList({});
    FillServerList(host);
    SetBusy(false);
    // Needed when the refill left the selection as it was, because FillDatabaseList then triggers
    // nothing. If it did connect already, FConnectedTo makes this call return at once.
    TryConnect();
}

void TF_Connecter::ForgetHighlightedServer()
{
    // Works on the row highlighted in the open popup, which may differ from the server shown in
    // the box.
    const QModelIndex current = ip_List->view()->currentIndex();
    if (!current.isValid())
        return;
    const QString address = current.data().toString();
    DeleteIP(address);
    // FillServerList merges the stored list with the scan results, so the address must leave both
    // or the next refill would bring it back.
    FScanned.removeAll(address);
    // Removing the current row makes Qt move to a neighbour; unblocked, that would switch the form
    // to another server.
    const QSignalBlocker block(ip_List);
    const QString text = ip_List->currentText();
    ip_List->removeItem(current.row());
    // The box keeps what it showed; only the list forgot the server.
    ip_List->setEditText(text);
}

// --- connecting ------------------------------------------------------------------------

void TF_Connecter::LanStatus(bool reachable)
{
    // Losing the network goes through LoginOff, which clears FConnectedTo; the next positive
    // report therefore connects afresh and reloads the users instead of being skipped.
    FLanReachable = reachable;
    if (reachable)
        TryConnect();
    else
        LoginOff();
}

// Called by the box when the user chooses, and directly by FillDatabaseList, which blocks the
// box's signals while it refills.
void TF_Connecter::DBListPropertiesChange()
{
    // Logging in always goes to the database shown: with none, there is
    // nothing to log into.
    if (SelectedDatabaseName().isEmpty())
        LoginOff();
    else
        TryConnect();
}

// Connects to the selected pair if all conditions hold, and otherwise returns quietly, so any
// event that might complete the conditions may call it. Failures are shown here and do not reach
// the caller.
void TF_Connecter::TryConnect()
{
    const QString server = ServerIP();
    const QString database = SelectedDatabaseName();
    // m_askingPassword covers the password dialog: its event loop still delivers probe and
    // discovery results, which would otherwise start a second attempt inside the first.
    if (server.isEmpty() || database.isEmpty() || !FLanReachable || m_askingPassword)
        return;
    // Repeated reports for the pair already connected stop here, which spares a reconnection and
    // keeps the user name being typed from being overwritten.
    if (FConnectedTo.compare(server + u'|' + database, Qt::CaseInsensitive) == 0)
        return;
    // The pair is forgotten before the message appears, so that a later event can try the same
    // database again.
    const auto report = [&](const QString& why) {
        FConnectedTo.clear();
        Messages::critical(u"Connexion impossible a "_s + database + u" sur "_s + server + u" :"_s + u'\n' + why);
    };
    // Makes two attempts at most. If the first is refused for its password, asked is false and the
    // dialog opens; the second runs with asked true, so another refusal is reported and ends the
    // loop.
    for (bool asked = false;; asked = true) {
        try {
            ConnectTo(server);
            return;
        } catch (const tulm::widgets::Abort&) {
            // The data module said why (a newer program stamped the database).
            FConnectedTo.clear();
            // With Terminer set the whole dialog is given up; otherwise it stays open for another
            // choice.
            if (Data1 && Data1->Terminer)
                reject();
            return;
        } catch (const tulm::db::Error& e) {
            // Only a server engine's authentication error can be cured by asking for a password;
            // other errors go straight to the message.
            const bool passwordRefused =
                m_engine == tulm::db::Engine::Postgres && e.kind() == tulm::db::Error::Kind::Authentication;
            if (!passwordRefused || asked) {
                report(e.message());
                return;
            }
            FConnectedTo.clear();
        } catch (const std::exception& e) {
            report(QString::fromUtf8(e.what()));
            return;
        }
        // Asked outside the handler: the dialog runs its own event loop.
        if (!AskDatabasePassword(server)) {
            // Giving up the password prompt leaves the dialog open with the login disabled, so
            // another server or database can still be chosen.
            LoginOff();
            return;
        }
    }
}

bool TF_Connecter::AskDatabasePassword(const QString& server)
{
    namespace keys = tulm::sys::keys;
    TF_Mot_De_Passe_Base dialog(server, tulm::sys::Settings().value(keys::Db_User), this);
    {
        // The rollback restores the flag on each way out of this block, including an exception
        // from the dialog, so later connection attempts are not blocked for good.
        const QScopedValueRollback asking(m_askingPassword, true);
        if (tulm::widgets::ModalRunner::run(dialog) != QDialog::Accepted)
            return false;
    }
    // ConnectTo passes only the server and database names, so the new password has to be stored
    // before true sends TryConnect round its loop again. Cancelling returns earlier and leaves the
    // stored one untouched.
    tulm::sys::Secrets::instance().write(keys::Db_Password, dialog.password());
    return true;
}

// Opens the database through Data1, then enables the login fields and fills the user list. Failure
// is signalled by an exception, which TryConnect turns into a message or a password prompt.
void TF_Connecter::ConnectTo(const QString& server)
{
    if (!Data1)
        throw std::logic_error("Le module de données n'existe pas.");
    const QString database = SelectedDatabaseName();
    Data1->Server_tulm = server;
    Data1->BASE = database;
    Data1->Connect_MSSQL(server, database);

    Login->setIcon(QIcon(m_loginA));
    Login->setEnabled(true);

    // The user names, sorted, with the current user shown.
    tulm::db::Dataset& users = Data1->utilisateur;
    QStringList names;
    if (users.isActive()) {
        const int field = users.fieldIndex(u"utilisateur");
        for (int row = 0, n = users.recordCount(); row < n; ++row)
            names << users.value(row, field).toString();
    }
    // Compared without case, "anna" comes before "Bob"; a plain comparison would put all capitals
    // first.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    {
        const QSignalBlocker block(CH);
        CH->clear();
        CH->addItems(names);
        CH->setEnabled(true);
        // Shows the data set's current user for now; the last user to log in replaces it below if
        // still present in the table.
        CH->setEditText(users.isActive() && !users.isEmpty() ? users.value(u"utilisateur"_s).toString() : QString());
    }
    const QString lastUser = m_list.LastUser();
    // The tests run from left to right, so locate() is not called without a name or on a closed
    // data set.
    const bool lastFound = !lastUser.isEmpty() && users.isActive() && users.locate(u"utilisateur"_s, lastUser);
    if (lastFound) {
        const QSignalBlocker block(CH);
        // If no item matches the exact spelling, the index becomes -1 and the box is emptied;
        // setting the text afterwards shows the name in either case.
        CH->setCurrentIndex(CH->findText(lastUser, Qt::MatchExactly | Qt::MatchCaseSensitive));
        CH->setEditText(lastUser);
    }
    PASS->setEnabled(true);
    B_PASS->setEnabled(true);
    // Recorded only after everything above succeeded. An exception on the way leaves the pair
    // unset, so it is not mistaken for a finished connection.
    FConnectedTo = server + u'|' + database;
    // With the user already filled in only the password is missing, so the cursor goes there;
    // otherwise it goes to the user name. A dialog not yet visible gets no focus change.
    if (lastFound && PASS->isVisible())
        PASS->setFocus();
    else if (CH->isVisible())
        CH->setFocus();
}

// Puts the login back to its waiting state. Clearing FConnectedTo is part of it: otherwise
// TryConnect would see the pair as connected and leave the fields disabled.
void TF_Connecter::LoginOff()
{
    Login->setIcon(QIcon(FLoginOff));
    Login->setEnabled(false);
    CH->setEnabled(false);
    PASS->setEnabled(false);
    B_PASS->setEnabled(false);
    FConnectedTo.clear();
}

void TF_Connecter::SetBusy(bool on)
{
    Spinner->setVisible(on);
    if (on)
        Spinner->raise();
}

void TF_Connecter::HideSpinner()
{
    Spinner->hide();
}

// --- login ------------------------------------------------------------------------------

void TF_Connecter::LoginClick()
{
    // Enter arrives here through eventFilter and not through the button, so the connection is
    // checked again.
    if (!Data1 || !Data1->C1.isOpen())
        return;
    const QString user = CH->currentText();
    tulm::db::Dataset& users = Data1->utilisateur;
    // A blank or unknown name ends without a message: the password is emptied and the cursor
    // returns to the user field.
    if (user.trimmed().isEmpty() || !users.isActive() || !users.locate(u"utilisateur"_s, user)) {
        PASS->clear();
        CH->setFocus();
        return;
    }
    const bool right = tulm::core::VerifierMotDePasse(user, PASS->text());
    // Right or wrong, the typed password is not kept.
    PASS->clear();
    if (!right) {
        PASS->setFocus();
        return;
    }
    m_list.SaveLastLogin(SelectedDatabaseName(), user);
    // Set before accept(), so that it already holds when the caller regains control. The database
    // and user were saved just above, and ConnectTo uses that user name to fill the field next
    // time.
    Data1->Login_Fait = true;
    accept();
}

void TF_Connecter::PASSPropertiesEditValueChanged()
{
    // Follows the name in the user box while the password is typed. The result is ignored because
    // LoginClick looks the user up again and handles a missing one.
    if (Data1 && Data1->utilisateur.isActive() && !CH->currentText().isEmpty())
        Data1->utilisateur.locate(u"utilisateur"_s, CH->currentText());
}

// --- hidden commands -------------------------------------------------------------------

void TF_Connecter::ToggleHiddenCommands()
{
    // isHidden() reflects the button's own setting, whereas isVisible() would also be false while
    // the dialog itself is not on screen.
    const bool show = B_DELETE_DATABASE->isHidden();
    B_DELETE_DATABASE->setVisible(show);
    // The embedded engine has no server to search for.
    B_Scan_Serveur->setVisible(show && m_engine == tulm::db::Engine::Postgres);
}

TF_Connecter* TF_Connecter::scanOwner()
{
    // Null means that no form is waiting for a scan; a worker whose form was destroyed may still
    // be running.
    return ScanOwner;
}

void TF_Connecter::B_Scan_ServeurClick()
{
    // The owner is shared by all forms, so a scan started by one also keeps another from starting
    // its own.
    if (ScanOwner)
        return;
    ScanOwner = this;
    B_Scan_Serveur->setEnabled(false);
    SetBusy(true);
    // The worker shares nothing with the form: it hands its list back to the
    // user-interface thread, where a form gone meanwhile no longer owns the scan.
    const std::function<QStringList()> scan = m_options.scan ? m_options.scan : [] {
        QStringList found;
        ScanSQLServers(found);
        return found;
    };
    // Copied here because the worker must not read members of a form that may be destroyed while
    // it runs.
    const quint16 port = m_port;
    const int probeMs = m_options.listingProbeTimeoutMs;
    // For the worker this is a mere address to hand back. It is dereferenced on the user-interface
    // thread, and only after the comparison with ScanOwner.
    TF_Connecter* form = this;
    std::thread([scan, port, probeMs, form] {
        QStringList found;
        try {
            found = scan();
            // The local machine is probed separately and placed first, which makes it the entry
            // ScanFinished highlights. The scan's list is already stored by then, so an exception
            // from the probe does not lose it.
            if (tulm::net::ProbeTcp(u"127.0.0.1"_s, port, probeMs))
                found.prepend(u"127.0.0.1"_s);
        } catch (...) {
            // What was found so far is shown.
        }
        // Using the application as context queues the call to its thread, where the destructor
        // also clears ScanOwner; the two cannot overlap, so no lock is needed. Without an
        // application object the result is dropped.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [form, found] {
                if (ScanOwner != form)
                    return; // the form is gone, or its scan was dropped
                // Released before the result is handled, so an error in ScanFinished cannot block
                // later scans.
                ScanOwner = nullptr;
                tulm::widgets::runGuarded([&] { form->ScanFinished(found); });
            });
    }).detach();
}

// Replaces the previous scan's servers, rebuilds the list around the current server and opens it
// for the user to choose.
void TF_Connecter::ScanFinished(const QStringList& found)
{
    FScanned = found;
    FillServerList(ServerIP());
    if (!found.isEmpty()) {
        const int i = ip_List->findText(found.first(), Qt::MatchFixedString);
        ip_List->showPopup();
        // Moves the highlight in the popup only; the server stays the same until the user picks an
        // entry.
        if (i >= 0)
            ip_List->view()->setCurrentIndex(ip_List->model()->index(i, 0));
    }
    SetBusy(false);
    B_Scan_Serveur->setEnabled(true);
}

void TF_Connecter::B_DELETE_DATABASEClick()
{
    // The name is taken before the question, so what is hidden is the database the user confirmed,
    // even if the list is refilled while the message is open.
    const QString database = SelectedDatabaseName();
    if (database.isEmpty())
        return;
    if (Messages::question(u"Confirmez la Suppression de "_s + database + u" ?"_s))
        HideDatabase(database);
}

// --- keys ---------------------------------------------------------------------------------

void TF_Connecter::keyPressEvent(QKeyEvent* event)
{
    // Catches F1 when the dialog itself receives the key; for its child widgets eventFilter has
    // already handled it.
    if (event->key() == Qt::Key_F1) {
        ToggleHiddenCommands();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Sees the keys of the child widgets before they do. Returning true consumes a key, so neither the
// widget nor the dialog acts on it a second time.
bool TF_Connecter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // An editable drop-down list receives keys itself or through its editor.
    const auto within = [watched](QComboBox* box) { return watched == box || watched == box->lineEdit(); };

    // Tested before the general keys, so that in the open list only Delete is special and Enter
    // still picks the highlighted row in the usual way.
    if (watched == ip_List->view()) {
        if (!ip_List->view()->isVisible())
            return false;
        if (key == Qt::Key_Delete) {
            tulm::widgets::runGuarded([this] { ForgetHighlightedServer(); });
            return true;
        }
        return false;
    }
    if (key == Qt::Key_F1) {
        ToggleHiddenCommands();
        return true;
    }
    // SelectServer is called even for an unchanged address, so Enter also serves to query the same
    // server again.
    if (enter && within(ip_List)) {
        const QString typed = ip_List->currentText();
        tulm::widgets::runGuarded([&] { SelectServer(typed); });
        return true;
    }
    // Both the user box, with its inner editor, and the password field count as the login form, so
    // Enter in any of them does what the button does.
    if (enter && (within(CH) || watched == PASS)) {
        tulm::widgets::runGuarded([this] { LoginClick(); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
