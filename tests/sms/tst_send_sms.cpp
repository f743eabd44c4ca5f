// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
// The gateway window with the fake modem, and texts sent from the debtor and
// client windows through it, down to their history rows.
#include "support/Data1Fixture.h"
#include "support/FakeModem.h"
#include "support/FormHarness.h"

#include "casework/U_Client.h"
#include "casework/U_Debiteur.h"
#include "sms/EnvoiSMS.h"
#include "sms/GsmModem.h"
#include "sms/LanProtocol.h"
#include "sms/SmsGateway.h"
#include "sms/SmsStore.h"
#include "sms/U_Code_PIN.h"
#include "sms/U_Send_SMS.h"
#include "sys/Secrets.h"
#include "sys/Settings.h"
#include "widgets/ModalRunner.h"
#include "widgets/ScriptedMessages.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using data1test::Fixture;
using tulm::db::Dataset;
using tulm::test::FakeModem;
using tulm::widgets::ScriptedMessages;
using tulm::widgets::ScriptedModalRunner;

namespace {

// Compared character for character with what the sender shows, so the two spaces and the quotes
// count.
const QString PasDeServeur = u"Pas De Serveur  \"Telephone\""_s;

// The workstation a test works on: an isolated configuration, a database fixture, scripted answers
// in place of message boxes and modal dialogs, and a gateway window wired to the fake modem. Each
// test builds its own, fills the database if it needs a record, then starts the gateway. Member
// order matters: the scoped objects refer to the messages and runner declared just before them,
// and config has to outlive fx.
struct Bureau {
    QTemporaryDir config;
    std::unique_ptr<Fixture> fx;
    ScriptedMessages messages;
    tulm::widgets::ScopedMessages scopedMessages{messages};
    ScriptedModalRunner runner;
    tulm::widgets::ScopedModalRunner scopedRunner{runner};
    FakeModem fake;
    QList<std::pair<QString, quint16>> mappings;
    QList<TF_Send_SMS::SerialDevice> devices; // what the machine lists now
    std::unique_ptr<TF_Send_SMS> gateway;

    Bureau()
    {
        // The workstation is isolated before the fixture is built, so that nothing the fixture
        // opens can touch the settings of the machine running the tests.
        data1test::isolateWorkstation(config);
        fx = std::make_unique<Fixture>();
        // A fixed clock lets debtorTextReachesModemAndHistory compare the sending date of a
        // history row exactly.
        fx->setClock(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
        fx->setAllRights(true);
        fx->d().Server_tulm = u"127.0.0.1"_s; // the server of the login, the workstation's LAN default
        // The process's secrets outlive a test: no PIN from an earlier one.
        for (const QString& key : {tulm::sys::keys::Code_PIN_SIM, u"Code_PIN_SIM_Refuse"_s})
            tulm::sys::Secrets::instance().remove(key);
    }
    ~Bureau()
    {
        // Left to member order, fx would be destroyed after the fake modem and the scripted
        // messages. Resetting here takes down the gateway first, then the database, while those
        // are still in place.
        gateway.reset();
        fx.reset();
    }
    TData1& d() { return fx->d(); }

    TF_Send_SMS::Options options(const QStringList& arguments, QList<TF_Send_SMS::SerialDevice> devices)
    {
        TF_Send_SMS::Options o;
        o.arguments = arguments;
        TF_Send_SMS::Reglages r;
        // With port 0 the system picks the port, so tests read the real one from
        // serveur()->port().
        r.portSms = 0; // any free port on this machine
        r.ipLocale = u"127.0.0.1"_s;
        o.reglages = r;
        // The parameter hides the member of the same name, hence this->. The member is what the
        // lambda below reads.
        this->devices = devices;
        // The list is read at each call and not copied into the options, so a test can change
        // devices while the gateway runs, as unplugStopsListening does. The lambda holds this, so
        // the Bureau must outlive the gateway.
        o.devices = [this] { return this->devices; };
        o.portMapper = [this](const QString& ip, quint16 port) { mappings.push_back({ip, port}); };
        // Nothing watches for devices here. A test that changes the list has to call
        // WMDeviceChange itself.
        o.watchDevices = false;
        // Short delays keep the tests quick. A sendDelayMs set on the fake modem has to stay below
        // this command timeout if the send is meant to succeed.
        o.commandTimeoutMs = 500;
        o.quietGapMs = 30;
        return o;
    }
    // The gateway on the fake modem, ready and listening.
    void startGateway(const QStringList& arguments = {u"TULM"_s})
    {
        // The serial port comes first in the list and has no "Modem" in its name, so a start that
        // succeeds also shows that it was passed over.
        gateway = std::make_unique<TF_Send_SMS>(
            options(arguments, {{u"Port série (ttyS0)"_s, u"/dev/null-none"_s}, {u"Modem USB"_s, fake.slavePath()}}));
    }
    bool listening() { return gateway->serveur()->isListening(); }
    // The address and port the gateway publishes in the database for the senders to find, in that
    // order.
    QVariantList messageConfig()
    {
        return fx->row(u"select Ip1_Server, Port_Server from Message_Config"_s,
                       {tulm::db::Type::Text, tulm::db::Type::Integer});
    }
    // A client with a debtor whose mobile is `tel`.
    void clientEtDebiteur(const QString& tel)
    {
        // The client is posted first, so it is the current record when the debtor is created. Both
        // datasets are left open on the new records, which the windows then work on. The client
        // has a phone of its own, so a test can tell which of the two numbers was used.
        Dataset& c = d().Client;
        c.open();
        c.append();
        c[u"Societe"_s] = u"CREANCIER"_s;
        c[u"tel1"_s] = u"0770000001"_s;
        c.post();
        Dataset& deb = d().Debiteur;
        deb.open();
        deb.append();
        deb[u"Societe"_s] = u"SOC"_s;
        deb[u"Nom"_s] = u"HADDAD"_s;
        deb[u"Prenom"_s] = u"ALI"_s;
        deb[u"adresse"_s] = u"ORAN"_s;
        deb[u"tel1"_s] = tel;
        deb.post();
    }
    // A debtor whose mobile is `tel`, and the gateway listening.
    void pretAvecDebiteur(const QString& tel = u"0661234567"_s)
    {
        clientEtDebiteur(tel);
        startGateway();
        // On a timeout this macro records the failure and returns from this helper only, so the
        // calling test still runs on to its next check.
        QTRY_VERIFY_WITH_TIMEOUT(listening(), 5000);
    }
    // A record window, shown.
    template <typename Form>
    std::unique_ptr<Form> ouvrir(tulm::test::FormHarness& h)
    {
        // The caller owns the window and the harness gets a plain pointer. Tests declare the
        // harness before the form, so the window is destroyed first.
        auto form = std::make_unique<Form>();
        h.setForm(form.get());
        h.show();
        return form;
    }
    // The debtor window, shown, sending `texte` from its SMS tab.
    std::unique_ptr<TF_Debiteur> envoyerDuDebiteur(tulm::test::FormHarness& h, const QString& texte)
    {
        // Returns right after the click, while the sending goes on in the event loop. Callers have
        // to wait for the result they expect, and keep the returned form for as long as the window
        // should stay open.
        auto form = ouvrir<TF_Debiteur>(h);
        h.child<QPlainTextEdit>(u"Message1"_s)->setPlainText(texte);
        h.click(u"B_Sens_Message_SMS"_s);
        return form;
    }
    qlonglong smsRows(const QString& table) { return fx->count(u"select count(*) from "_s + table); }
    // The gateway on the fake modem with the workstation's own settings and secrets.
    void startOwnGateway()
    {
        // Written before the window is built, because the gateway started here takes its port and
        // address from the settings.
        tulm::sys::Settings().setValue(u"Port_SMS"_s, 0);
        tulm::sys::Settings().setValue(u"IP_Locale"_s, u"127.0.0.1"_s);
        TF_Send_SMS::Options o = options({u"TULM"_s}, {{u"Modem USB"_s, fake.slavePath()}});
        // Without this the values set by options() would stand in for the workstation's settings,
        // and the test would not exercise them.
        o.reglages.reset();
        o.portMapper = {};
        gateway = std::make_unique<TF_Send_SMS>(o);
    }
    // The PIN dialog: what it said, and `pin` typed then "Valider" (an
    // empty pin: "Annuler").
    void repondrePin(const QString& pin, QStringList* dit = nullptr)
    {
        // The handler answers each dialog of this name for the rest of the test, so dit gains one
        // line per dialog and must live as long as dialogs can appear.
        runner.on(u"F_Code_PIN"_s, [pin, dit](QDialog& d) {
            auto& p = static_cast<TF_Code_PIN&>(d);
            if (dit)
                *dit << p.Message->text();
            // A dialog that shows the digits as they are typed is turned down, which makes the
            // tests that type a PIN fail.
            if (p.Code_PIN->echoMode() != QLineEdit::Password)
                return int(QDialog::Rejected);
            if (pin.isEmpty())
                p.Annuler->click();
            else {
                p.Code_PIN->setText(pin);
                p.Valider->click();
            }
            // The clicks set the result, so a PIN that the dialog itself refuses comes back as
            // rejected.
            return p.result();
        });
    }
    // The modem closed and the gateway silent, `raison` in ListBox1.
    void fermePour(const QString& raison);
};

QStringList lignes(const QListWidget* l)
{
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
        out << l->item(i)->text();
    return out;
}

// Waits for the reason to be listed, then checks the rest at once, so the gateway must have
// finished closing by the time it gives the reason. The empty Message_Config also requires that no
// gateway published itself earlier in the same test.
void Bureau::fermePour(const QString& raison)
{
    QTRY_VERIFY_WITH_TIMEOUT(lignes(gateway->ListBox1).contains(raison), 5000);
    QVERIFY(!gateway->gsm()->isOpen());
    QVERIFY(!listening());
    QCOMPARE(gateway->CheckBox1->text(), u"Disconnected"_s);
    QCOMPARE(fx->count(u"select count(*) from Message_Config"_s), 0);
}

// Every file under a folder holding `text`.
QStringList fichiersAvec(const QString& folder, const QString& text)
{
    QStringList out;
    // Hidden files are included because a configuration or keyring file may start with a dot.
    // Files that cannot be opened are skipped, and the text is looked for as plain UTF-8 bytes.
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(text.toUtf8()))
            out << f.fileName();
    }
    return out;
}

} // namespace

// Runs the gateway window against the fake modem and follows a text from a record window, through
// the gateway on the local machine, to the modem and back to a history row. The work is
// asynchronous, so tests wait with QTRY macros for the last visible effect and then check the
// earlier ones directly. Where nothing should happen, they let the event loop run briefly and
// check that nothing did. The PIN cases cover the start of the modem, which has to be unlocked
// before the gateway listens.
class TstSendSms : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void argumentD_data();
    void argumentD();
    void firstModemThatOpens();
    void unplugStopsListening();
    void modemEventsAndBalance();
    void debtorTextReachesModemAndHistory();
    void historyGoesToTheRecordOfTheHandOver();
    void senderRefusals_data();
    void senderRefusals();
    void clientText();
    void noGatewayPublished();
    void serverNameNotFound();
    void unknownKindIsSentWithoutHistory();
    void logPanesKeepTheirLastLines();
    void refusedPinIsNotRetriedAtNextStart();
    void pinTypedWhenNoneUsable_data();
    void pinTypedWhenNoneUsable();
    void pinCancelledOrRefusedAgain_data();
    void pinCancelledOrRefusedAgain();
    void pinDialogChecksThePin_data();
    void pinDialogChecksThePin();
};

// A lower case "d" turns the gateway off when it is the first argument after the program name; in
// any other case or place it changes nothing.
void TstSendSms::argumentD_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("gateway");
    QTest::newRow("no argument") << QStringList{u"TULM"_s} << true;
    QTest::newRow("d") << QStringList{u"TULM"_s, u"d"_s} << false;
    QTest::newRow("D is not d") << QStringList{u"TULM"_s, u"D"_s} << true;
    QTest::newRow("d second") << QStringList{u"TULM"_s, u"x"_s, u"d"_s} << true;
}

void TstSendSms::argumentD()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, gateway);
    Bureau b;
    b.startGateway(arguments);
    if (gateway) {
        QTRY_VERIFY_WITH_TIMEOUT(b.listening(), 5000);
        QCOMPARE(b.gateway->CheckBox1->text(), u"Connected"_s);
        QCOMPARE(b.messageConfig(), (QVariantList{u"127.0.0.1"_s, int(b.gateway->serveur()->port())}));
    } else {
        // There is no event to wait for when nothing should start, so the loop runs long enough
        // for a wrong start to show itself.
        QTest::qWait(100);
        QVERIFY(b.fake.commands.isEmpty());
        QVERIFY(!b.listening());
        QCOMPARE(b.fx->count(u"select count(*) from Message_Config"_s), 0);
        // One line stands in the list, against the five that firstModemThatOpens finds once a
        // modem is identified.
        QCOMPARE(b.gateway->lvInfo->topLevelItemCount(), 1);
    }
}

void TstSendSms::firstModemThatOpens()
{
    // The first entry leads to the working fake modem but has the wrong case, so matching without
    // regard to case would stop at row 0 and fail the check on row 2.
    Bureau b;
    // The first "Modem" cannot be opened; "modem" in lower case is not one.
    b.gateway = std::make_unique<TF_Send_SMS>(b.options(
        {u"TULM"_s}, {{u"usb modem"_s, b.fake.slavePath()}, {u"Modem HS"_s, u"/nonexistent/ttyUSB9"_s},
                      {u"Modem USB"_s, b.fake.slavePath()}}));
    QTRY_VERIFY_WITH_TIMEOUT(b.listening(), 5000);
    // Devices that were passed over or failed to open stay in the list.
    QCOMPARE(b.gateway->nrDeviceBox1->count(), 3);
    QCOMPARE(b.gateway->nrDeviceBox1->currentRow(), 2);
    QCOMPARE(b.fake.count("ATI"), 2);
    QCOMPARE(b.gateway->Memo4->toPlainText(), u"Fake GSM Modem 1.0"_s);
    // Initialised before the identification: the identity list is filled.
    QTRY_VERIFY_WITH_TIMEOUT(lignes(b.gateway->ListBox1).contains(u"========= GSM device connected ==========="_s), 3000);
    QStringList noms;
    for (int i = 0; i < b.gateway->lvInfo->topLevelItemCount(); ++i)
        noms << b.gateway->lvInfo->topLevelItem(i)->text(0);
    QCOMPARE(noms, (QStringList{u"Manufacturer"_s, u"Device"_s, u"Version"_s, u"IMEI"_s, u"Driver"_s}));
    // The mapping is asked for once, with the port of the settings (0 here) and not the one the
    // system picked.
    QCOMPARE(b.mappings, (QList<std::pair<QString, quint16>>{{u"127.0.0.1"_s, 0}}));
    QVERIFY(!b.fake.overlapped);
}

void TstSendSms::unplugStopsListening()
{
    Bureau b;
    b.startGateway();
    QTRY_VERIFY_WITH_TIMEOUT(b.listening(), 5000);
    // Kept to show below that losing the modem leaves the published row as it was.
    const QVariantList published = b.messageConfig();
    // The modem goes: its device leaves the list and the system says so.
    b.fake.unplug();
    // The modem is the last of the two devices that startGateway lists.
    b.devices.removeLast();
    b.gateway->WMDeviceChange();
    QTRY_VERIFY_WITH_TIMEOUT(!b.listening(), 3000);
    QCOMPARE(b.gateway->CheckBox1->text(), u"Disconnected"_s);
    QCOMPARE(b.gateway->Memo4->toPlainText(), u"Disconnected"_s);
    QCOMPARE(b.messageConfig(), published);
}

void TstSendSms::modemEventsAndBalance()
{
    Bureau b;
    b.startGateway();
    QTRY_VERIFY_WITH_TIMEOUT(b.listening(), 5000);
    // The text has to be in slot 4 before the +CMTI below names that slot, because the notice
    // makes the gateway read it.
    b.fake.stored.insert(4, "00040A816016325476000862010170000000080633064406270645");
    b.fake.push("RING");
    b.fake.push("+CMTI: \"SM\",4");
    // A report arrives whole: the +CDS line, then its PDU on the next line. There is no slot to
    // read.
    b.fake.push("+CDS: 25\r\n0006070A816016325476620101700000006201017000000000");
    // The text is read and the report shown before the balance is asked, so
    // that the lines below come in this order however busy the machine is.
    QTRY_VERIFY_WITH_TIMEOUT(lignes(b.gateway->ListBox1).contains(u"SMS: From: 0661234567 text: سلام"_s), 3000);
    QTRY_VERIFY_WITH_TIMEOUT(!lignes(b.gateway->ListBox1).filter(QRegularExpression(u"^Status report"_s)).isEmpty(),
                             3000);
    QTest::mouseClick(b.gateway->Solde, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(lignes(b.gateway->ListBox1).contains(u"USSD: Solde: 100 DA"_s), 3000);
    const QStringList l = lignes(b.gateway->ListBox1);
    QVERIFY(l.contains(u"RING: RING"_s));
    const qsizetype recu = l.indexOf(u"Sms is received \"SM\",4"_s);
    QVERIFY(recu >= 0);
    // The text must directly follow its own notice, with no line of the report in between.
    QCOMPARE(l.value(recu + 1), u"SMS: From: 0661234567 text: سلام"_s);
    // A report is announced by the same words with nothing after them, which sets it apart from
    // the stored text.
    const qsizetype rapport = l.indexOf(u"Sms is received "_s);
    QVERIFY(rapport >= 0);
    QVERIFY(l.value(rapport + 1).startsWith(u"Status report"_s));
    // The list follows its end: the newest line is the current one.
    QCOMPARE(b.gateway->ListBox1->currentRow(), b.gateway->ListBox1->count() - 1);
    QVERIFY(b.fake.commands.contains("AT+CUSD=1,\"*222#\",15"));

    // The manual send; a modem that refuses it says "activer votre phone".
    b.gateway->Send_to->setText(u"0661234567"_s);
    // This box is what asks for a status report, checked on the submitted text below.
    b.gateway->ch_Confirm->setChecked(true);
    QTest::mouseClick(b.gateway->B_Send_message, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(b.fake.submitted.size(), 1, 3000);
    // The test fills in just the number, so this is the text the window starts with.
    QCOMPARE(b.fake.submitted[0].text, u"Text of SMS"_s);
    QVERIFY(b.fake.submitted[0].statusReport);
    // The first send has to be finished before the modem is told to refuse the second.
    QTRY_VERIFY_WITH_TIMEOUT(lignes(b.gateway->ListBox1).contains(u"SMS has been sent"_s), 3000);
    QVERIFY(b.gateway->grab().save(tulm::test::screenshotFolder() + u"/sms-F_Send_SMS.png"_s));
    b.fake.sendOutcome = FakeModem::SendOutcome::CmsError;
    QTest::mouseClick(b.gateway->B_Send_message, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!b.messages.said().isEmpty(), 3000);
    QCOMPARE(b.messages.said().last().text, u"activer votre phone"_s);
}

void TstSendSms::debtorTextReachesModemAndHistory()
{
    Bureau b;
    b.pretAvecDebiteur();
    tulm::test::FormHarness h;
    auto form = b.ouvrir<TF_Debiteur>(h);
    auto* memo = h.child<QPlainTextEdit>(u"Message1"_s);
    QVERIFY(memo);
    memo->setPlainText(u"Bonjour, votre échéance est due."_s);
    h.click(u"B_Sens_Message_SMS"_s);
    // The record kind is set during the click itself, so no wait is needed.
    QCOMPARE(b.d().rc, u"Debiteur"_s);
    // The history row is written after the modem has taken the text, so once it exists the
    // submitted text can be checked without waiting.
    QTRY_COMPARE_WITH_TIMEOUT(b.smsRows(u"Debiteur_SMS"_s), 1, 5000);
    QCOMPARE(b.fake.submitted.size(), 1);
    QCOMPARE(b.fake.submitted[0].phone, u"0661234567"_s);
    QCOMPARE(b.fake.submitted[0].text, u"Bonjour, votre échéance est due."_s);
    const QVariantList row = b.fx->row(
        u"select Num_Client, Num_Debiteur, utilisateur, Message1, date_Envoi from Debiteur_SMS"_s,
        {tulm::db::Type::Integer, tulm::db::Type::Integer, tulm::db::Type::Text, tulm::db::Type::Memo,
         tulm::db::Type::DateTime});
    QCOMPARE(row.value(0), b.d().Debiteur.value(u"Num_Client"_s));
    QCOMPARE(row.value(1), b.d().Debiteur.value(u"Num_Debiteur"_s));
    QCOMPARE(row.value(2).toString(), u"agent1"_s);
    QCOMPARE(row.value(3).toString(), u"Bonjour, votre échéance est due."_s);
    QCOMPARE(row.value(4).toDateTime(), QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
    // The grid of the open window shows the new row.
    QTRY_COMPARE_WITH_TIMEOUT(b.d().Debiteur_SMS.recordCount(), 1, 2000);
    // A text that goes through shows no message box.
    QVERIFY(b.messages.said().isEmpty());
}

void TstSendSms::historyGoesToTheRecordOfTheHandOver()
{
    Bureau b;
    b.clientEtDebiteur(u"0661234567"_s);
    // The key is kept now because the current record changes before the answer of the modem
    // arrives.
    const QVariant premier = b.d().Debiteur.value(u"Num_Debiteur"_s);
    b.startGateway();
    QTRY_VERIFY_WITH_TIMEOUT(b.listening(), 5000);
    // Holds back the modem's answer so that the window can be closed and the record changed while
    // the text is on its way.
    b.fake.sendDelayMs = 300;
    tulm::test::FormHarness h;
    auto form = b.envoyerDuDebiteur(h, u"Premier"_s);
    // The user closes the window and works on another debtor meanwhile.
    form.reset();
    Dataset& deb = b.d().Debiteur;
    deb.append();
    deb[u"Societe"_s] = u"SOC2"_s;
    deb[u"Nom"_s] = u"AUTRE"_s;
    deb[u"Prenom"_s] = u"X"_s;
    deb[u"adresse"_s] = u"ALGER"_s;
    deb[u"tel1"_s] = u"0660000000"_s;
    deb.post();
    // Guards the test itself: had the current record not moved, the check on the history row would
    // prove nothing.
    QVERIFY(deb.value(u"Num_Debiteur"_s) != premier);
    QTRY_COMPARE_WITH_TIMEOUT(b.smsRows(u"Debiteur_SMS"_s), 1, 5000);
    // Both sides are turned into numbers because the database and the dataset may hold the key in
    // different types.
    QCOMPARE(b.fx->scalar(u"select Num_Debiteur from Debiteur_SMS"_s).toLongLong(), premier.toLongLong());
    QCOMPARE(b.fx->scalar(u"select Message1 from Debiteur_SMS"_s).toString(), u"Premier"_s);
}

void TstSendSms::senderRefusals_data()
{
    QTest::addColumn<QString>("tel");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("said");
    QTest::newRow("nine characters") << u"066123456"_s << u"Bonjour"_s << u"Charger le Mobil de Debiteur"_s;
    // Ten characters long, so the length is right and the # alone causes the refusal.
    QTest::newRow("hash in the phone") << u"0661#34567"_s << u"Bonjour"_s << u"Charger le Mobil de Debiteur"_s;
    // Spaces and line breaks count as no text at all.
    QTest::newRow("blanks and line breaks") << u"0661234567"_s << u"  \n\r\n  "_s << u"Charger le Message"_s;
}

void TstSendSms::senderRefusals()
{
    QFETCH(QString, tel);
    QFETCH(QString, text);
    QFETCH(QString, said);
    Bureau b;
    b.pretAvecDebiteur(tel);
    // Set before the click, so that a request sent in spite of the refusal cannot slip past.
    QSignalSpy requests(b.gateway->serveur(), &tulm::sms::SmsGateway::received);
    tulm::test::FormHarness h;
    auto form = b.envoyerDuDebiteur(h, text);
    QCOMPARE(b.messages.said(), (QList<ScriptedMessages::Said>{{ScriptedMessages::Inform, said}}));
    // Leaves time for a wrong request to arrive before the count is taken.
    QTest::qWait(150);
    QCOMPARE(requests.size(), 0);
    QVERIFY(!b.gateway->client()->isPending());
    QCOMPARE(b.smsRows(u"Debiteur_SMS"_s), 0);
}

void TstSendSms::clientText()
{
    Bureau b;
    b.pretAvecDebiteur();
    tulm::test::FormHarness h;
    auto form = b.ouvrir<TF_Client>(h);
    form->Message->setPlainText(u"مرحبا"_s);
    h.click(u"B_Sens_Message_SMS"_s);
    QTRY_COMPARE_WITH_TIMEOUT(b.smsRows(u"Client_SMS"_s), 1, 5000);
    // The client's own number, although a debtor with another one is open as well.
    QCOMPARE(b.fake.submitted.value(0).phone, u"0770000001"_s);
    QVERIFY(b.fake.submitted.value(0).ucs2);
    QCOMPARE(b.fx->scalar(u"select Message1 from Client_SMS"_s).toString(), u"مرحبا"_s);
    QCOMPARE(b.fx->scalar(u"select Num_Client from Client_SMS"_s), b.d().Client.value(u"Num_Client"_s));
}

void TstSendSms::noGatewayPublished()
{
    Bureau b;
    b.clientEtDebiteur(u"0661234567"_s);
    // This workstation is a client only and no gateway has published itself.
    b.startGateway({u"TULM"_s, u"d"_s});
    tulm::test::FormHarness h;
    auto form = b.envoyerDuDebiteur(h, u"Bonjour"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!b.messages.said().isEmpty(), 2000);
    QCOMPARE(b.messages.said().last().text, PasDeServeur);
    QCOMPARE(b.smsRows(u"Debiteur_SMS"_s), 0);
    QVERIFY(b.fake.commands.isEmpty());
}

// The server name in use is not known on the network: said so by name, not
// taken for a gateway that is not there.
void TstSendSms::serverNameNotFound()
{
    Bureau b;
    b.pretAvecDebiteur();
    // Changed once the gateway is listening and published, so the name is the one thing that can
    // fail.
    b.d().Server_tulm = u"serveur inconnu"_s; // not a host name: refused without asking any resolver
    tulm::test::FormHarness h;
    auto form = b.envoyerDuDebiteur(h, u"Bonjour"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!b.messages.said().isEmpty(), 3000);
    QCOMPARE(b.messages.said().last().text,
             u"Le SMS n'a pas été envoyé : le serveur SMS « serveur inconnu » est introuvable sur le réseau (nom "
             "d'hôte inconnu). Vérifiez le nom du serveur, puis envoyez le message à nouveau."_s);
    // A single message: the missing gateway is not reported as well.
    QCOMPARE(b.messages.said().size(), 1);
    // The failed send is given up, not left waiting.
    QVERIFY(!b.gateway->client()->isPending());
    QVERIFY(b.fake.submitted.isEmpty());
}

// A record kind without a history of its own: the text goes all the same.
void TstSendSms::unknownKindIsSentWithoutHistory()
{
    Bureau b;
    b.pretAvecDebiteur();
    // Called directly, as no record window passes this kind. The last argument is what would be
    // said if the phone were refused.
    tulm::sms::EnvoyerSMS(u"Personnel"_s, b.d().Debiteur, u"tel1"_s, u"Bonjour"_s, u"Charger le Mobil"_s);
    QTRY_COMPARE_WITH_TIMEOUT(b.fake.submitted.size(), 1, 3000);
    QCOMPARE(b.fake.submitted[0].text, u"Bonjour"_s);
    // A history row would be written after the answer, so counting before the send has ended would
    // prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(!b.gateway->client()->isPending(), 3000);
    for (const QString& t : {u"Debiteur_SMS"_s, u"Client_SMS"_s, u"Avocat_SMS"_s, u"Reclamation_SMS"_s})
        QCOMPARE(b.smsRows(t), 0);
    QVERIFY(b.messages.said().isEmpty());
}

void TstSendSms::logPanesKeepTheirLastLines()
{
    Bureau b;
    TF_Send_SMS::Options o = b.options({u"TULM"_s}, {{u"Modem USB"_s, b.fake.slavePath()}});
    // Applies to both panes, and small enough for five lines to push out the start-up lines too.
    o.lignesJournal = 3;
    b.gateway = std::make_unique<TF_Send_SMS>(o);
    QTRY_VERIFY_WITH_TIMEOUT(b.listening(), 5000);
    QSignalSpy requests(b.gateway->serveur(), &tulm::sms::SmsGateway::received);
    for (int i = 1; i <= 5; ++i) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, b.gateway->serveur()->port());
        QVERIFY(s.waitForConnected(2000));
        s.write(u"ligne %1"_s.arg(i).toUtf8());
        // Each request must be received before the next connection is opened, or the order of the
        // lines would not be certain.
        QTRY_COMPARE_WITH_TIMEOUT(requests.size(), i, 2000);
    }
    QCOMPARE(b.gateway->Memo4->toPlainText(), u"ligne 3\nligne 4\nligne 5"_s);
    for (int i = 1; i <= 5; ++i)
        b.fake.push("RING");
    QTRY_COMPARE_WITH_TIMEOUT(lignes(b.gateway->ListBox1), (QStringList{u"RING: RING"_s, u"RING: RING"_s, u"RING: RING"_s}),
                              3000);
    QCOMPARE(b.gateway->ListBox1->currentRow(), 2);
}

void TstSendSms::refusedPinIsNotRetriedAtNextStart()
{
    Bureau b;
    // The workstation's own settings and secrets this time (isolated by the fixture).
    tulm::sys::Settings().setValue(u"Port_SMS"_s, 0);
    tulm::sys::Settings().setValue(u"IP_Locale"_s, u"127.0.0.1"_s);
    // The stored PIN differs from the one the SIM wants, so the first start is bound to be
    // refused.
    QVERIFY(tulm::sys::Secrets::instance().write(tulm::sys::keys::Code_PIN_SIM, u"1111"_s));
    b.fake.requiredPin = u"4321"_s;
    b.repondrePin(QString()); // the user gives up each time
    // Run 0 sends the stored PIN, is refused, and the dialog is cancelled. Run 1 must go straight
    // to the dialog without sending it.
    for (int run = 0; run < 2; ++run) {
        b.startOwnGateway();
        b.fermePour(u"SIM PIN non saisi : le modem reste fermé"_s);
        // The refusal is told, the PIN itself never.
        QCOMPARE(lignes(b.gateway->ListBox1).filter(u"SIM PIN refusé"_s).isEmpty(), run == 1);
        QVERIFY(!lignes(b.gateway->ListBox1).join(u' ').contains(u"1111"_s));
        // Destroyed before the next start: assigning a new window would build it while the old one
        // still existed on the same device.
        b.gateway.reset();
    }
    QCOMPARE(b.runner.ran(), (QStringList{u"F_Code_PIN"_s, u"F_Code_PIN"_s}));
    // One attempt over both runs. A SIM locks after a few wrong PINs in a row, so repeating a
    // refused one at each start would block it.
    QCOMPARE(b.fake.pinAttempts, 1);
    QCOMPARE(b.fake.count("AT+CPIN=\"1111\""), 1);
}

void TstSendSms::pinTypedWhenNoneUsable_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("asked");
    QTest::newRow("none stored") << QString() << u"La carte SIM demande son code PIN. Saisissez le code PIN :"_s;
    QTest::newRow("stored one refused")
        << u"1111"_s << u"La carte SIM a refusé le code PIN. Saisissez le bon code PIN :"_s;
}

// The PIN typed opens the modem, goes to the keyring only, and is the one
// sent at the next start.
void TstSendSms::pinTypedWhenNoneUsable()
{
    QFETCH(QString, stored);
    QFETCH(QString, asked);
    Bureau b;
    if (!stored.isEmpty())
        QVERIFY(tulm::sys::Secrets::instance().write(tulm::sys::keys::Code_PIN_SIM, stored));
    b.fake.requiredPin = u"4321"_s;
    QStringList dit;
    b.repondrePin(u"4321"_s, &dit);
    b.startOwnGateway();
    QTRY_VERIFY_WITH_TIMEOUT(b.listening(), 5000);
    // One dialog, with the wording that fits whether a stored PIN was tried first.
    QCOMPARE(dit, QStringList{asked});
    QVERIFY(b.fake.pinAccepted);
    QCOMPARE(b.fake.count("AT+CPIN=\"4321\""), 1);
    // With a PIN stored, the refused one counts as well: 1111, then 4321, makes two.
    QCOMPARE(b.fake.pinAttempts, stored.isEmpty() ? 1 : 2);
    // The accepted PIN replaces the one stored before.
    QCOMPARE(tulm::sys::Secrets::instance().read(tulm::sys::keys::Code_PIN_SIM).value_or(QString()), u"4321"_s);
    QVERIFY(!lignes(b.gateway->ListBox1).join(u' ').contains(u"4321"_s));
    // The settings of this test live under config, so a PIN written there in plain text would be
    // found.
    const QStringList fuites = fichiersAvec(b.config.path(), u"4321"_s);
    QVERIFY2(fuites.isEmpty(), qPrintable(fuites.join(u", "_s)));

    // The SIM powered again: the PIN kept is sent, nothing is asked.
    b.gateway.reset();
    // Puts the fake SIM back to asking for its PIN, as after a power cut.
    b.fake.pinAccepted = false;
    b.startOwnGateway();
    QTRY_VERIFY_WITH_TIMEOUT(b.listening(), 5000);
    // Still the one dialog of the first start, while the count below grows to two.
    QCOMPARE(b.runner.ran().size(), 1);
    QCOMPARE(b.fake.count("AT+CPIN=\"4321\""), 2);
}

void TstSendSms::pinCancelledOrRefusedAgain_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("attempts");
    // Nothing is stored and nothing typed, so no PIN reaches the SIM.
    QTest::newRow("cancelled") << QString() << u"SIM PIN non saisi : le modem reste fermé"_s << 0;
    QTest::newRow("typed one refused") << u"1111"_s << u"SIM PIN refusé : le modem reste fermé"_s << 1;
}

// Given up, or refused once more: the modem stays closed, the SIM is not
// offered a third PIN.
void TstSendSms::pinCancelledOrRefusedAgain()
{
    QFETCH(QString, typed);
    QFETCH(QString, line);
    QFETCH(int, attempts);
    Bureau b;
    b.fake.requiredPin = u"4321"_s;
    b.repondrePin(typed);
    b.startGateway();
    b.fermePour(line);
    // One dialog in both cases: a refusal of the typed PIN does not open another.
    QCOMPARE(b.runner.ran(), QStringList{u"F_Code_PIN"_s});
    QCOMPARE(b.fake.pinAttempts, attempts);
    // The modem is not asked to identify itself while the SIM is locked.
    QCOMPARE(b.fake.count("ATI"), 0);
    QVERIFY(!lignes(b.gateway->ListBox1).join(u' ').contains(u"1111"_s));
}

void TstSendSms::pinDialogChecksThePin_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("said");
    QTest::newRow("too short") << u"123"_s << u"Le code PIN doit compter de 4 à 8 chiffres."_s;
    QTest::newRow("empty") << QString() << u"Le code PIN doit compter de 4 à 8 chiffres."_s;
    // The right length, but equal to the refused PIN given to the dialog when it is built.
    QTest::newRow("just refused") << u"1111"_s << u"Ce code PIN a déjà été refusé par la carte SIM."_s;
    // Begins with the refused PIN but is longer, so the comparison has to cover the whole text.
    QTest::newRow("good") << u"11112"_s << QString();
}

void TstSendSms::pinDialogChecksThePin()
{
    QFETCH(QString, typed);
    QFETCH(QString, said);
    ScriptedMessages messages;
    tulm::widgets::ScopedMessages scoped{messages};
    // The dialog is not run modally here. Clicking the button calls its check directly, and
    // result() stays at Rejected unless the PIN is accepted.
    TF_Code_PIN d(true, u"1111"_s);
    d.Code_PIN->setText(typed);
    if (said.isEmpty())
        QVERIFY(d.grab().save(tulm::test::screenshotFolder() + u"/sms-F_Code_PIN.png"_s));
    d.Valider->click();
    QCOMPARE(d.result(), said.isEmpty() ? int(QDialog::Accepted) : int(QDialog::Rejected));
    // Takes the first message, or an empty text if there was none, so the accepted PIN must also
    // be silent.
    QCOMPARE(messages.said().isEmpty() ? QString() : messages.said().constFirst().text, said);
}

// The tests show real windows, so this main creates a full QApplication.
QTEST_MAIN(TstSendSms)
#include "tst_send_sms.moc"
