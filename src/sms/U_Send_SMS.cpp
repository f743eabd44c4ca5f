/*
 * The messaging window, which joins the modem, the gateway that serves other workstations and the
 * client that sends through a gateway. open_close_port() is the centre: it finds the modem,
 * identifies it, and only then ecouter() opens the gateway and publishes its address. Device
 * changes and unplugging lead back to it, while a PIN that is missing or refused goes through
 * demanderPin(). An opening number, raised at each attempt, keeps late modem answers from acting
 * on a newer state. Texts for a remote gateway leave by envoyer(), and their delivery comes back
 * to be written to the history.
 */
#include "U_Send_SMS.h"

#include "GsmModem.h"
#include "LanProtocol.h"
#include "SmsGateway.h"
#include "SmsStore.h"
#include "U_Code_PIN.h"
#include "net/Upnp.h"

#include "core/U_Data1.h"
#include "sys/Secrets.h"
#include "sys/Settings.h"
#include "widgets/Messages.h"
#include "widgets/ModalRunner.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkInterface>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSerialPortInfo>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using tulm::sms::GsmModem;
using tulm::sms::HandOver;
using tulm::widgets::Messages;

TF_Send_SMS* F_Send_SMS = nullptr;

namespace {

const QString Disconnected = u"Disconnected"_s;
const QString Connected = u"Connected"_s;
// The PIN the SIM refused, kept with the PIN itself in the secrets.
const QString PinRefuse = u"Code_PIN_SIM_Refuse"_s;

// The word "Modem" in a name matters: open_close_port() tries only the devices whose name contains
// it. The configured port gets it as a prefix, while a detected one needs it in its own
// description.
QList<TF_Send_SMS::SerialDevice> peripheriquesMachine(const QString& modemPort)
{
    QList<TF_Send_SMS::SerialDevice> out;
    // The port the settings name is taken for the modem and tried first.
    if (!modemPort.trimmed().isEmpty())
        out.push_back({u"Modem "_s + modemPort.trimmed(), modemPort.trimmed()});
    for (const QSerialPortInfo& p : QSerialPortInfo::availablePorts()) {
        // Already listed above under its "Modem" name; without this test it would appear twice.
        if (p.systemLocation() == modemPort.trimmed())
            continue;
        QString name = p.description().isEmpty() ? p.portName() : p.description() + u" ("_s + p.portName() + u')';
        out.push_back({name, p.systemLocation()});
    }
    return out;
}

QStringList ttyDevices()
{
    // System entries cover device files. Sorting by name makes two listings equal when nothing has
    // changed, which the device watch relies on.
    return QDir(u"/dev"_s).entryList({u"tty*"_s}, QDir::System | QDir::Files | QDir::Readable, QDir::Name);
}

} // namespace

// Reads the workstation's settings and replaces unusable numbers by defaults, so the rest of the
// window needs no checks.
TF_Send_SMS::Reglages TF_Send_SMS::Reglages::lire()
{
    const tulm::sys::Settings s;
    Reglages r;
    r.modemPort = s.value(u"Modem_Port"_s).toString();
    bool ok = false;
    const int baud = s.value(u"Modem_Baud"_s, 11500).toInt(&ok);
    r.modemBaud = ok && baud > 0 ? baud : 11500;
    const int port = s.value(u"Port_SMS"_s, 5555).toInt(&ok);
    // 0 is accepted and means any free port; 70000 or a word falls back to 5555.
    r.portSms = ok && port >= 0 && port <= 65535 ? quint16(port) : 5555;
    r.ipLocale = s.value(u"IP_Locale"_s).toString().trimmed();
    // Commas, semicolons and spaces all separate, alone or together: "a, b;c" gives three entries.
    r.pairsAutorises = s.value(u"Pairs_SMS_Autorises"_s).toString().split(QRegularExpression(u"[,; ]+"_s), Qt::SkipEmptyParts);
    r.upnpRouteur = s.value(u"UPnP_Routeur"_s).toString().trimmed();
    r.pin = tulm::sys::Secrets::instance().read(tulm::sys::keys::Code_PIN_SIM).value_or(QString());
    // The refusal holds only for the very PIN that was refused. Once another PIN is stored the two
    // differ, and the new one may be sent.
    r.pinRefuse = !r.pin.isEmpty() && tulm::sys::Secrets::instance().read(PinRefuse) == r.pin;
    return r;
}

TF_Send_SMS::TF_Send_SMS(QWidget* parent) : TF_Send_SMS(Options(), parent) {}

TF_Send_SMS::TF_Send_SMS(Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_reglages(m_options.reglages ? *m_options.reglages : Reglages::lire())
{
    setObjectName(u"F_Send_SMS"_s);
    setWindowTitle(u"Send_SMS"_s);

    CheckBox1 = new QLabel(Disconnected);
    CheckBox1->setObjectName(u"CheckBox1"_s);
    Memo4 = new QPlainTextEdit;
    Memo4->setObjectName(u"Memo4"_s);
    Memo4->setReadOnly(true);
    Memo4->setMaximumBlockCount(m_options.lignesJournal);
    ListBox1 = new QListWidget;
    ListBox1->setObjectName(u"ListBox1"_s);
    lvInfo = new QTreeWidget;
    lvInfo->setObjectName(u"lvInfo"_s);
    lvInfo->setColumnCount(2);
    lvInfo->setHeaderLabels({u"Name"_s, u"Value"_s});
    lvInfo->setRootIsDecorated(false);
    nrDeviceBox1 = new QListWidget;
    nrDeviceBox1->setObjectName(u"nrDeviceBox1"_s);
    Send_to = new QLineEdit(u"*222#"_s);
    Send_to->setObjectName(u"Send_to"_s);
    message1 = new QPlainTextEdit(u"Text of SMS"_s);
    message1->setObjectName(u"message1"_s);
    ch_Confirm = new QCheckBox(u"Confirm"_s);
    ch_Confirm->setObjectName(u"ch_Confirm"_s);
    B_Send_message = new QPushButton(u"Send_message"_s);
    B_Send_message->setObjectName(u"B_Send_message"_s);
    Solde = new QPushButton(u"Solde"_s);
    Solde->setObjectName(u"Solde"_s);
    B_Send_SMS_LAN = new QPushButton(u"Send_SMS_LAN"_s);
    B_Send_SMS_LAN->setObjectName(u"B_Send_SMS_LAN"_s);

    auto* grid = new QGridLayout(this);
    grid->addWidget(CheckBox1, 0, 0);
    grid->addWidget(nrDeviceBox1, 1, 0);
    grid->addWidget(lvInfo, 2, 0);
    grid->addWidget(ListBox1, 0, 1, 3, 1);
    grid->addWidget(Memo4, 3, 0, 1, 2);
    auto* manuel = new QGridLayout;
    manuel->addWidget(Send_to, 0, 0);
    manuel->addWidget(ch_Confirm, 0, 1);
    manuel->addWidget(message1, 1, 0, 1, 2);
    manuel->addWidget(B_Send_message, 2, 0);
    manuel->addWidget(Solde, 2, 1);
    manuel->addWidget(B_Send_SMS_LAN, 3, 0);
    grid->addLayout(manuel, 4, 0, 1, 2);

    nrGsm1 = new GsmModem(this);
    nrGsm1->setCommandTimeout(m_options.commandTimeoutMs);
    // Set before any port is opened, so the modem already knows whether it has a PIN it may send.
    nrGsm1->setPin(m_reglages.pin, m_reglages.pinRefuse);
    nrGsm1->setAskForPin(true);
    ServerSocket1 = new tulm::sms::SmsGateway(nrGsm1, this);
    ServerSocket1->setQuietGap(m_options.quietGapMs);
    ServerSocket1->setAllowedPeers(m_reglages.pairsAutorises);
    ClientSocket1 = new tulm::sms::SmsClient(this);
    ClientSocket1->setQuietGap(m_options.quietGapMs);

    connect(nrGsm1, &GsmModem::initialised, this, &TF_Send_SMS::nrGsm1AfterInit);
    connect(nrGsm1, &GsmModem::gsmError, this, [this](const QString& e) { journal(u"GSM Error: "_s + e); });
    connect(nrGsm1, &GsmModem::ring, this, [this](const QString& d) { journal(u"RING: "_s + d); });
    connect(nrGsm1, &GsmModem::smsReceived, this,
            [this](const QString& memory, int index, const tulm::sms::IncomingPdu& sms) {
                // An empty memory name means there is no storage place to show with the text.
                journal(memory.isEmpty() ? u"Sms is received "_s
                                         : u"Sms is received \""_s + memory + u"\","_s + QString::number(index));
                journal(sms.kind == tulm::sms::IncomingPdu::StatusReport
                            ? sms.text
                            : u"SMS: From: "_s + sms.phone + u" text: "_s + sms.text);
            });
    connect(nrGsm1, &GsmModem::smsSent, this, [this] { journal(tulm::sms::SmsSent); });
    connect(nrGsm1, &GsmModem::ussdReceived, this, [this](const QString& t) { journal(u"USSD: "_s + t); });
    connect(nrGsm1, &GsmModem::pinRefused, this, [this] {
        // Kept on disk side by side with the PIN, so that lire() finds both equal at the next
        // start and marks the PIN as refused.
        m_reglages.pinRefuse = true;
        if (!m_options.reglages) // the workstation's own settings, not a test's
            tulm::sys::Secrets::instance().write(PinRefuse, m_reglages.pin);
    });
    // Asked once the modem's answer is handled, never from inside it.
    connect(nrGsm1, &GsmModem::pinNeeded, this, [this](bool refuse) {
        QTimer::singleShot(0, this, [this, refuse] { demanderPin(refuse); });
    });
    // Deferred to the event loop, since reopening closes the modem and should not happen while it
    // is still emitting this signal.
    connect(nrGsm1, &GsmModem::unplugged, this, [this] { QTimer::singleShot(0, this, &TF_Send_SMS::open_close_port); });

    connect(ServerSocket1, &tulm::sms::SmsGateway::received, this, [this](const QString& t) { Memo4->appendPlainText(t); });
    connect(ClientSocket1, &tulm::sms::SmsClient::received, this, [this](const QString& t) { Memo4->appendPlainText(t); });
    connect(ClientSocket1, &tulm::sms::SmsClient::delivered, this, &TF_Send_SMS::ClientSocket1Delivered);
    connect(ClientSocket1, &tulm::sms::SmsClient::noServer, this,
            [] { Messages::warning(u"Pas De Serveur  \"Telephone\""_s); });
    connect(ClientSocket1, &tulm::sms::SmsClient::failed, this, [](const QString& m) { Messages::warning(m); });

    connect(B_Send_message, &QPushButton::clicked, this,
            [this] { Send_message_SMS(Send_to->text(), message1->toPlainText(), ch_Confirm->isChecked()); });
    connect(Solde, &QPushButton::clicked, this, [this] {
        // The code comes from the same field as the phone number of a manual text; its initial
        // "*222#" is already a code to dial.
        nrGsm1->dialUssd(Send_to->text().trimmed(), [this](bool ok, const QString& e) {
            if (!ok)
                journal(u"GSM Error: "_s + e);
        });
    });
    connect(B_Send_SMS_LAN, &QPushButton::clicked, ClientSocket1, &tulm::sms::SmsClient::askAgain);

    F_Send_SMS = this;

    // FormCreate: one empty row of identity; with "d" the workstation stays a client only.
    lvInfo->addTopLevelItem(new QTreeWidgetItem(QStringList{QString(), QString()}));
    // The modem and gateway objects exist in this case too, but no port is opened here and no
    // device is watched.
    if (m_options.arguments.value(1) == u"d")
        return;
    if (m_options.watchDevices) {
        // The starting list, against which later changes in /dev are compared.
        m_knownDevices = ttyDevices();
        m_watcher = new QFileSystemWatcher({u"/dev"_s}, this);
        m_deviceDebounce = new QTimer(this);
        m_deviceDebounce->setSingleShot(true);
        // Plugging in one device changes /dev several times. Each change restarts the 500 ms, so
        // the listing is compared once things have settled.
        m_deviceDebounce->setInterval(500);
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_deviceDebounce, qOverload<>(&QTimer::start));
        connect(m_deviceDebounce, &QTimer::timeout, this, [this] {
            const QStringList now = ttyDevices();
            // Other entries of /dev come and go as well; unless the tty names differ, the modem is
            // left alone.
            if (now != m_knownDevices) {
                m_knownDevices = now;
                WMDeviceChange();
            }
        });
    }
    open_close_port();
}

TF_Send_SMS::~TF_Send_SMS()
{
    // The modem and the sockets go before the lists they write to.
    delete ClientSocket1;
    // The gateway goes before the modem because it keeps a plain pointer to it. A send callback
    // that runs afterwards finds its guarded pointer to the gateway null and does nothing.
    delete ServerSocket1;
    delete nrGsm1;
    if (F_Send_SMS == this)
        F_Send_SMS = nullptr;
}

QList<TF_Send_SMS::SerialDevice> TF_Send_SMS::peripheriques() const
{
    // A device list supplied in the options replaces the search of the machine's ports.
    return m_options.devices ? m_options.devices() : peripheriquesMachine(m_reglages.modemPort);
}

// Brings the window in line with the devices present. It may be called at any time and again: a
// modem still plugged in keeps its session, otherwise the first one that opens is taken, and
// without a modem the gateway stops.
void TF_Send_SMS::open_close_port()
{
    // Each call takes a new number. A reply to an ATI from an earlier call then finds a different
    // one and no longer starts the gateway.
    const quint64 generation = ++m_openGeneration;
    const QList<SerialDevice> devices = peripheriques();
    nrDeviceBox1->clear();
    for (const SerialDevice& d : devices)
        nrDeviceBox1->addItem(d.name);

    // 1. The first device named "Modem" that opens; an open modem that is
    // still there is kept (a text may be on its way).
    const bool stillThere = nrGsm1->isOpen() && std::any_of(devices.begin(), devices.end(), [this](const SerialDevice& d) {
                                return d.port == nrGsm1->portName() || QFileInfo(d.port).fileName() == nrGsm1->portName();
                            });
    if (!stillThere) {
        nrGsm1->close();
        // A new session, so the user may again be asked for a PIN once.
        m_pinSaisi = false;
        for (const SerialDevice& d : devices) {
            if (!d.name.contains(u"Modem"))
                continue;
            if (nrGsm1->open(d.port, m_reglages.modemBaud)) {
                // The list rows were added in the order of the devices, so the element's position
                // in the array is also its row.
                nrDeviceBox1->setCurrentRow(int(&d - devices.data()));
                break;
            }
        }
    }
    // 2. and 3.
    Memo4->clear();
    if (!nrGsm1->isOpen()) {
        CheckBox1->setText(Disconnected);
        Memo4->setPlainText(Disconnected);
        // With nobody listening, a workstation's connection is refused, and its SmsClient reports
        // noServer() instead of waiting.
        ServerSocket1->stop();
        return;
    }
    CheckBox1->setText(Connected);
    // Nothing is left to start. If the modem was kept but the gateway is not listening, the steps
    // below run again to open it.
    if (stillThere && ServerSocket1->isListening())
        return;
    // 4. The identification, twice, shown in Memo4; then 5. to 7.
    auto ati = [this](const GsmModem::Reply& r) {
        if (r.ok)
            Memo4->setPlainText(r.lines.join(u'\n'));
    };
    nrGsm1->command("ATI", ati);
    // The second reply triggers the listening whether or not the command succeeded; what counts is
    // that the same opening is current and the modem still open.
    nrGsm1->command("ATI", [this, ati, generation](const GsmModem::Reply& r) {
        ati(r);
        if (generation == m_openGeneration && nrGsm1->isOpen())
            ecouter();
    });
}

// Opens the gateway to the network once the modem has answered: router mapping first, then the
// listening port, then the address in the database for the workstations to read.
void TF_Send_SMS::ecouter()
{
    const QString ip = adresseLocale();
    // The router mapping runs on its own and never holds up the gateway.
    if (m_options.portMapper)
        m_options.portMapper(ip, m_reglages.portSms);
    else if (!m_reglages.upnpRouteur.isEmpty())
        tulm::net::TUPnP_PortMapTable::remapInBackground(m_reglages.upnpRouteur, ip, m_reglages.portSms, u"tulm_SMS"_s);
    // A gateway that already listens keeps its port and connections, and only its address is
    // published again.
    if (!ServerSocket1->isListening() && !ServerSocket1->listen(QHostAddress::AnyIPv4, m_reglages.portSms)) {
        journal(u"GSM Error: port "_s + QString::number(m_reglages.portSms) + u" occupé"_s);
        return;
    }
    // The port is asked of the gateway rather than taken from the settings: with 0 there, only the
    // gateway knows the port it was given. Without an open database the gateway still runs but is
    // not published.
    if (Data1 && Data1->C1.isOpen())
        tulm::sms::SmsStore::publishGateway(Data1->C1, ip, ServerSocket1->port());
}

// The address to publish: the one from the settings if there is one, else the first IPv4 address
// of an interface that is up and not loopback. On a machine with several networks the first may be
// the wrong one, which the IP_Locale setting corrects.
QString TF_Send_SMS::adresseLocale() const
{
    if (!m_reglages.ipLocale.isEmpty())
        return m_reglages.ipLocale;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        if (!(i.flags() & QNetworkInterface::IsUp) || (i.flags() & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& e : i.addressEntries())
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol && !e.ip().isLoopback())
                return e.ip().toString();
    }
    // With no network at all, the address serves only programs on this computer.
    return u"127.0.0.1"_s;
}

void TF_Send_SMS::WMDeviceChange()
{
    // Both callers of the opening from outside events end here or in the event loop, where an
    // exception would have no one to handle it.
    try {
        open_close_port();
    } catch (...) {
        // A device coming or going must never stop the program.
    }
}

void TF_Send_SMS::Send_message_SMS(const QString& Send_to1, const QString& Message2, bool Confirm1)
{
    // Sends by this machine's own modem, without the gateway. The outcome comes later through the
    // callback, and any failure shows the same warning.
    nrGsm1->sendSms(Send_to1.trimmed(), Message2, Confirm1, [](bool ok, const QString&) {
        if (!ok)
            Messages::warning(u"activer votre phone"_s);
    });
}

void TF_Send_SMS::AjouterInfo(const QString& name, const QString& value)
{
    // Values the modem did not give leave no empty row in the list.
    if (value.trimmed().isEmpty())
        return;
    lvInfo->addTopLevelItem(new QTreeWidgetItem(QStringList{name, value}));
}

void TF_Send_SMS::envoyer(const QString& host, quint16 port, const HandOver& h)
{
    // These keep the text as it was entered; the client makes its own trimmed and cut copy, and
    // that copy is what the history receives.
    TEL_1 = h.phone;
    Message_1 = h.text;
    ClientSocket1->handOver(host, port, h);
}

void TF_Send_SMS::journal(const QString& line)
{
    ListBox1->addItem(line);
    // The oldest lines go first. takeItem() hands the item over to the caller, so it must be
    // deleted here.
    while (ListBox1->count() > m_options.lignesJournal)
        delete ListBox1->takeItem(0);
    ListBox1->setCurrentRow(ListBox1->count() - 1);
    ListBox1->scrollToBottom();
}

// Runs when the modem has finished its initialisation. The list is cleared first, which also
// removes the empty row put there at start or the identity of an earlier modem.
void TF_Send_SMS::nrGsm1AfterInit()
{
    journal(u"========= GSM device connected ==========="_s);
    lvInfo->clear();
    const GsmModem::Identity& id = nrGsm1->identity();
    AjouterInfo(u"Manufacturer"_s, id.manufacturer);
    AjouterInfo(u"Device"_s, id.device);
    AjouterInfo(u"Version"_s, id.version);
    AjouterInfo(u"IMEI"_s, id.imei);
    AjouterInfo(u"Driver"_s, QString::fromLatin1(GsmModem::DriverCaption));
}

// Asks the user for the SIM's PIN, at most once for each modem session. If the stored PIN was
// refused and the typed one is refused too, two tries are gone, and the modem is closed before a
// third.
void TF_Send_SMS::demanderPin(bool refuse)
{
    // The call was deferred, so the modem may have been closed or unplugged since it asked.
    if (!nrGsm1->waitingForPin())
        return;
    // The PIN typed was refused as well: no third try, which would lock the SIM.
    if (m_pinSaisi) {
        fermerModem(u"SIM PIN refusé : le modem reste fermé"_s);
        return;
    }
    // The stored PIN is passed for comparison only if it was refused; otherwise the dialog gets an
    // empty text and accepts any well-formed code.
    TF_Code_PIN dialogue(refuse, m_reglages.pinRefuse ? m_reglages.pin : QString(), this);
    const bool saisi = tulm::widgets::ModalRunner::run(dialogue) == QDialog::Accepted;
    const QString pin = dialogue.code();
    // Other events are handled while the dialog is open, so the modem's state has to be tested
    // again.
    if (!nrGsm1->waitingForPin())
        return; // unplugged meanwhile
    // Cancelling and a PIN the modem does not take end the same way, with the port closed.
    if (!saisi || !nrGsm1->providePin(pin)) {
        fermerModem(u"SIM PIN non saisi : le modem reste fermé"_s);
        return;
    }
    m_pinSaisi = true;
    // The pinRefused handler stores m_reglages.pin as the refused one, so the new PIN must be in
    // place before the SIM's verdict arrives.
    m_reglages.pin = pin;
    m_reglages.pinRefuse = false;
    // Kept in the keyring only (in memory when no keyring answers).
    if (!m_options.reglages)
        tulm::sys::Secrets::instance().write(tulm::sys::keys::Code_PIN_SIM, pin);
}

void TF_Send_SMS::fermerModem(const QString& raison)
{
    // Makes any ATI reply still on its way outdated, so it cannot open the gateway after this
    // closing.
    ++m_openGeneration;
    nrGsm1->close();
    CheckBox1->setText(Disconnected);
    Memo4->setPlainText(Disconnected);
    ServerSocket1->stop();
    journal(raison);
}

// Writes the delivered text to the history of the record it was sent from. Kind and keys come from
// the hand-over, not from what is on screen, since the user may have moved on during the sending.
void TF_Send_SMS::ClientSocket1Delivered(const HandOver& h)
{
    if (!Data1)
        return;
    // Errors reach the program's error report.
    if (!tulm::sms::SmsStore::writeHistory(Data1->C1, h, Data1->currentUser(), Data1->GetDateHeureServer()))
        return;
    tulm::db::Dataset* shown = h.kind == u"Debiteur"      ? &Data1->Debiteur_SMS
                               : h.kind == u"Client"      ? &Data1->Client_SMS
                               : h.kind == u"Avocat"      ? &Data1->Avocat_SMS
                               : h.kind == u"Reclamation" ? &Data1->Reclamation_SMS
                                                          : nullptr;
    // Only a history that is open is reloaded; a closed one will read the new row when it is next
    // opened.
    if (shown && shown->isActive())
        shown->refresh();
}

void TF_Send_SMS::closeEvent(QCloseEvent* event)
{
    // The window lives for the whole run: closing only hides it.
    event->ignore();
    hide();
}
