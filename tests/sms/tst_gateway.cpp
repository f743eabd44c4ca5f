// The local-network protocol: the gateway on 127.0.0.1 with the fake modem,
// raw sockets as the other workstations, and the client side.
#include "sms/GsmModem.h"
#include "sms/LanProtocol.h"
#include "sms/SmsClient.h"
#include "sms/SmsGateway.h"

#include "support/FakeModem.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

using namespace tulm::sms;
using tulm::test::FakeModem;

namespace {

// Everything a raw peer hears until the gateway has been quiet for a while.
QString answerTo(quint16 port, const QList<QByteArray>& parts, int pauseMs = 0)
{
    // The result is the answer, a marker in angle brackets, or an empty string when the gateway
    // stayed silent with the connection open. The markers let a test tell a refused connection
    // from one closed without a word.
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(2000))
        return u"<no connection>"_qs;
    // Parts are flushed one by one, and a pause makes them likely to arrive as separate reads.
    // qWait also runs the event loop, which the gateway needs to handle its sockets.
    for (const QByteArray& p : parts) {
        s.write(p);
        s.flush();
        if (pauseMs)
            QTest::qWait(pauseMs);
    }
    QByteArray got;
    QElapsedTimer t;
    t.start();
    // Waits up to three seconds for the first bytes and stops early if the peer closes, so a
    // dropped request does not cost the whole delay.
    while (t.elapsed() < 3000 && got.isEmpty() && s.state() == QAbstractSocket::ConnectedState) {
        QTest::qWait(10);
        got += s.readAll();
    }
    QTest::qWait(150); // a second answer would arrive now
    got += s.readAll();
    // Closing counts only when nothing was received; an answer followed by a close is still
    // returned as the answer.
    if (got.isEmpty() && s.state() != QAbstractSocket::ConnectedState)
        return u"<closed>"_qs;
    return QString::fromUtf8(got);
}

} // namespace

// init and cleanup run around each test row, so counters and limits start fresh. A request goes
// from a socket to the gateway, on to GsmModem and then to the fake modem, whose records the tests
// inspect. Waiting is done with qWait, QSignalSpy or the QTRY macros because they keep the event
// loop turning; a plain sleep would stall these objects.
class TstGateway : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void decoder_data();
    void decoder();
    void peerRule_data();
    void peerRule();
    void isConnected();
    void requests_data();
    void requests();
    void modemFailureIsNotSent_data();
    void modemFailureIsNotSent();
    void splitRequestIsOneSms();
    void twoRequestsAtOnce();
    void oversizedRequestIsDropped();
    void lateModemAnswerGoesToItsOwnPeer();
    void peersAreNotHeld_data();
    void peersAreNotHeld();
    void peerWaitingForTheModemIsKept();
    void connectionsAreCapped();
    void queuedTextsAreCapped();
    void historyHoldsTheTextSent_data();
    void historyHoldsTheTextSent();
    void clientTimeOutIsTold();
    void clientDeliversCapturedRecord();
    void clientAnswers_data();
    void clientAnswers();
    void clientWithoutServer();

private:
    std::unique_ptr<FakeModem> fake;
    std::unique_ptr<GsmModem> modem;
    std::unique_ptr<SmsGateway> gateway;
};

void TstGateway::init()
{
    fake = std::make_unique<FakeModem>();
    modem = std::make_unique<GsmModem>();
    // A short time-out keeps the silent-modem case well inside the three seconds that answerTo
    // waits.
    modem->setCommandTimeout(400);
    // The spy is attached before open, so the signal is caught however early it comes.
    QSignalSpy ready(modem.get(), &GsmModem::initialised);
    QVERIFY(modem->open(fake->slavePath(), 11500));
    QVERIFY(ready.wait(3000));
    gateway = std::make_unique<SmsGateway>(modem.get());
    // The gap must stay longer than the 15 ms pauses of splitRequestIsOneSms, or the pieces would
    // be taken for separate requests.
    gateway->setQuietGap(60);
    // Port 0 lets the system choose a free port, so parallel runs do not collide; the tests ask
    // gateway->port() for it.
    QVERIFY(gateway->listen(QHostAddress::LocalHost, 0));
}

void TstGateway::cleanup()
{
    // Reverse order of creation: the gateway holds a pointer to the modem, and the modem has the
    // fake's device open.
    gateway.reset();
    modem.reset();
    fake.reset();
}

void TstGateway::decoder_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("text");
    QTest::newRow("ten digits, one word") << u"#0661234567#bonjour#"_qs << u"0661234567"_qs << u"bonjour"_qs;
    QTest::newRow("blanks and line break trimmed") << u"# 0661234567 #  bonjour \r\n#"_qs << u"0661234567"_qs
                                                   << u"bonjour"_qs;
    // The second hash ends the number and everything after it is text, less one closing hash.
    // Further hashes therefore belong to the message.
    QTest::newRow("hash inside the text kept") << u"#0661234567#Dossier #12 réglé#"_qs << u"0661234567"_qs
                                               << u"Dossier #12 réglé"_qs;
    QTest::newRow("four fields") << u"#0661234567#bonjour#a#b"_qs << u"0661234567"_qs << u"bonjour#a#b"_qs;
    QTest::newRow("no final hash") << u"#0661234567#bonjour"_qs << u"0661234567"_qs << u"bonjour"_qs;
    // After the number comes "C##"; one closing hash is removed and "C#" remains.
    QTest::newRow("only one final hash dropped") << u"#0661234567#C##"_qs << u"0661234567"_qs << u"C#"_qs;
    // Without a second hash there is no boundary between number and text, so both fields come back
    // empty.
    QTest::newRow("no second hash") << u"#0661234567"_qs << QString() << QString();
    QTest::newRow("not a request") << u"bonjour#x#"_qs << QString() << QString();
    QTest::newRow("arabic") << u"#0661234567#السلام عليكم#"_qs << u"0661234567"_qs << u"السلام عليكم"_qs;
}

void TstGateway::decoder()
{
    QFETCH(QString, request);
    QFETCH(QString, phone);
    QFETCH(QString, text);
    const LanRequest r = DecoderMessageLAN(request);
    QCOMPARE(r.phone, phone);
    QCOMPARE(r.text, text);
    // Encoding can reproduce a request only in its plain form. Trimmed blanks or an absent final
    // hash cannot be restored, so rows with spaces, another number of hashes or no closing hash
    // skip this check.
    if (!phone.isEmpty() && !request.contains(u' ') && request.endsWith(u'#') && request.count(u'#') == 3)
        QCOMPARE(EncoderMessageLAN(phone, text), request);
}

void TstGateway::peerRule_data()
{
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QStringList>("allowed");
    QTest::addColumn<bool>("served");
    QTest::newRow("10/8") << u"10.1.2.3"_qs << QStringList() << true;
    QTest::newRow("172.16/12 low") << u"172.16.0.1"_qs << QStringList() << true;
    // The private block 172.16/12 ends at 172.31.255.255. This row and the next lie on either side
    // of that end.
    QTest::newRow("172.16/12 high") << u"172.31.255.254"_qs << QStringList() << true;
    QTest::newRow("172.32 is public") << u"172.32.0.1"_qs << QStringList() << false;
    QTest::newRow("192.168/16") << u"192.168.1.20"_qs << QStringList() << true;
    QTest::newRow("public") << u"8.8.8.8"_qs << QStringList() << false;
    // A listed address is served even when public, and blanks around the entry are ignored.
    QTest::newRow("public listed") << u"8.8.8.8"_qs << QStringList{u" 8.8.8.8 "_qs} << true;
    QTest::newRow("loopback") << u"127.0.0.1"_qs << QStringList() << true;
    QTest::newRow("loopback v6") << u"::1"_qs << QStringList() << true;
    // A socket listening on both IP versions can report an IPv4 peer in this mapped form. The
    // inner IPv4 address decides, so the mapped public address below is refused.
    QTest::newRow("mapped private") << u"::ffff:192.168.1.5"_qs << QStringList() << true;
    QTest::newRow("mapped public") << u"::ffff:8.8.4.4"_qs << QStringList() << false;
    // Entries that are not addresses match nobody; neither a word nor an empty entry opens the
    // gateway to everyone.
    QTest::newRow("garbage in the list") << u"8.8.8.8"_qs << QStringList{u"tout"_qs, QString()} << false;
}

void TstGateway::peerRule()
{
    QFETCH(QString, peer);
    QFETCH(QStringList, allowed);
    QFETCH(bool, served);
    QCOMPARE(isAllowedPeer(QHostAddress(peer), allowed), served);
}

void TstGateway::isConnected()
{
    // The three n's are part of the protocol text that both sides compare, so the spelling must
    // not be corrected on one side alone.
    QCOMPARE(answerTo(gateway->port(), {"Is Connnected"}), ConnectedYes);
    // Exact text only: another spelling is not the question.
    QCOMPARE(answerTo(gateway->port(), {"Is Connected"}), SmsNotSent);
    // The gateway keeps listening with its modem closed and must answer from the modem's present
    // state.
    modem->close();
    QCOMPARE(answerTo(gateway->port(), {"Is Connnected"}), ConnectedNo);
    QVERIFY(fake->submitted.isEmpty());
}

void TstGateway::requests_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("phone"); // empty: nothing reaches the modem
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << QByteArray("#0661234567#bonjour#") << SmsSent << u"0661234567"_qs << u"bonjour"_qs;
    QTest::newRow("utf-8 arabic") << u"#0661234567#مرحبا#"_qs.toUtf8() << SmsSent << u"0661234567"_qs
                                  << u"مرحبا"_qs;
    QTest::newRow("hash in text") << QByteArray("#0661234567#Dossier #12#") << SmsSent << u"0661234567"_qs
                                  << u"Dossier #12"_qs;
    // Not a request: nothing is sent, and the workstation must not log it.
    QTest::newRow("no leading hash") << QByteArray("bonjour") << SmsNotSent << QString() << QString();
    QTest::newRow("no text") << QByteArray("#0661234567##") << SmsNotSent << QString() << QString();
    // AT+CMGS takes the number between quotes, so a quote inside it would end the argument early.
    // This number and the next must be refused before a command is written.
    QTest::newRow("bad phone") << QByteArray("#0661\"234567#x#") << SmsNotSent << QString() << QString();
    QTest::newRow("AT in phone") << QByteArray("#0661;ATD112#x#") << SmsNotSent << QString() << QString();
}

void TstGateway::requests()
{
    QFETCH(QByteArray, request);
    QFETCH(QString, answer);
    QFETCH(QString, phone);
    QFETCH(QString, text);
    QSignalSpy received(gateway.get(), &SmsGateway::received);
    QCOMPARE(answerTo(gateway->port(), {request}), answer);
    // The signal comes once per request, refused ones included, and carries the text as received.
    QCOMPARE(received.size(), 1);
    QCOMPARE(received[0][0].toString(), QString::fromUtf8(request));
    if (phone.isEmpty()) {
        QVERIFY(fake->submitted.isEmpty());
        // Checks the command as well as the text: a send that began and was then abandoned would
        // leave nothing in submitted but would still be counted here.
        QCOMPARE(fake->count("AT+CMGS"), 0);
    } else {
        QCOMPARE(fake->submitted.size(), 1);
        QCOMPARE(fake->submitted[0].phone, phone);
        QCOMPARE(fake->submitted[0].text, text);
    }
}

void TstGateway::modemFailureIsNotSent_data()
{
    QTest::addColumn<int>("outcome");
    QTest::newRow("+CMS ERROR") << int(FakeModem::SendOutcome::CmsError);
    QTest::newRow("time-out") << int(FakeModem::SendOutcome::Silent);
}

void TstGateway::modemFailureIsNotSent()
{
    QFETCH(int, outcome);
    fake->sendOutcome = FakeModem::SendOutcome(outcome);
    QCOMPARE(answerTo(gateway->port(), {"#0661234567#bonjour#"}), SmsNotSent);
    // One submission, so a failure is reported without trying again. After a time-out a second try
    // could deliver the message twice.
    QCOMPARE(fake->submitted.size(), 1);
}

void TstGateway::splitRequestIsOneSms()
{
    // The number and the word are both cut in the middle. The 15 ms pauses are below the 60 ms
    // quiet gap, so the three parts must join into one request.
    QCOMPARE(answerTo(gateway->port(), {"#06612", "34567#bon", "jour#"}, 15), SmsSent);
    QCOMPARE(fake->submitted.size(), 1);
    QCOMPARE(fake->submitted[0].phone, u"0661234567"_qs);
    QCOMPARE(fake->submitted[0].text, u"bonjour"_qs);
}

void TstGateway::twoRequestsAtOnce()
{
    // With 80 ms per text the second request can arrive while the first is still with the modem.
    // The gateway must then hold it back, and the overlapped flag shows whether it did.
    fake->sendDelayMs = 80;
    QTcpSocket a, b;
    a.connectToHost(QHostAddress::LocalHost, gateway->port());
    b.connectToHost(QHostAddress::LocalHost, gateway->port());
    QVERIFY(a.waitForConnected(2000) && b.waitForConnected(2000));
    a.write("#0661234567#premier#");
    b.write("#0771234567#second#");
    QTRY_VERIFY_WITH_TIMEOUT(a.bytesAvailable() > 0 && b.bytesAvailable() > 0, 3000);
    QCOMPARE(QString::fromUtf8(a.readAll()), SmsSent);
    QCOMPARE(QString::fromUtf8(b.readAll()), SmsSent);
    QVERIFY(!fake->overlapped);
    QCOMPARE(fake->submitted.size(), 2);
}

void TstGateway::oversizedRequestIsDropped()
{
    // The prefix adds 12 bytes and the final hash one, so the request is 13 bytes over the limit.
    QByteArray big = "#0661234567#" + QByteArray(MaxRequestBytes, 'a') + '#';
    QCOMPARE(answerTo(gateway->port(), {big}), u"<closed>"_qs);
    QVERIFY(fake->submitted.isEmpty());
    // The gateway still serves the next peer.
    QCOMPARE(answerTo(gateway->port(), {"Is Connnected"}), ConnectedYes);
}

// The modem answers the first text after the time-out; the second text,
// which the modem refuses, comes meanwhile from another workstation.
void TstGateway::lateModemAnswerGoesToItsOwnPeer()
{
    // The fake answers after 400 ms, well past the 150 ms time-out, so the first answer comes
    // late.
    modem->setCommandTimeout(150);
    fake->sendDelayMs = 400;
    // The behaviour changes when the second AT+CMGS arrives, not before, so the first text keeps
    // its delay and its success while the second is refused at once.
    connect(fake.get(), &FakeModem::commandReceived, this, [this](const QByteArray& line) {
        if (line.startsWith("AT+CMGS") && fake->count("AT+CMGS") == 2) {
            fake->sendOutcome = FakeModem::SendOutcome::CmsError;
            fake->sendDelayMs = 0;
        }
    });
    QTcpSocket a, b;
    a.connectToHost(QHostAddress::LocalHost, gateway->port());
    b.connectToHost(QHostAddress::LocalHost, gateway->port());
    QVERIFY(a.waitForConnected(2000) && b.waitForConnected(2000));
    a.write("#0661234567#premier#");
    // The second request waits until the first text has reached the modem, which fixes the order
    // that submitted[1] relies on below.
    QTRY_COMPARE_WITH_TIMEOUT(fake->submitted.size(), 1, 3000);
    b.write("#0771234567#second#");
    QTRY_VERIFY_WITH_TIMEOUT(a.bytesAvailable() > 0 && b.bytesAvailable() > 0, 3000);
    // Opposite outcomes expose a mix-up: if the late answer were credited to the text that
    // followed, the two peers would get each other's result.
    QCOMPARE(QString::fromUtf8(a.readAll()), SmsSent);
    QCOMPARE(QString::fromUtf8(b.readAll()), SmsNotSent);
    QCOMPARE(fake->submitted.size(), 2);
    QCOMPARE(fake->submitted[1].text, u"second"_qs);
}

void TstGateway::peersAreNotHeld_data()
{
    QTest::addColumn<QByteArray>("request"); // sent one byte at a time
    QTest::addColumn<int>("pauseMs");
    QTest::newRow("says nothing") << QByteArray() << 0;
    // These 73 bytes would take 1460 ms. The 20 ms between bytes stays below the 200 ms idle
    // limit, so the 400 ms limit on the whole request must close the connection.
    QTest::newRow("one byte every 20 ms") << QByteArray("#0661234567#" + QByteArray(60, 'a') + '#') << 20;
}

// A peer that says nothing, or drips a request slower than it may take, is
// closed after its time; nothing is sent and its place is freed.
void TstGateway::peersAreNotHeld()
{
    QFETCH(QByteArray, request);
    QFETCH(int, pauseMs);
    SmsGateway::Limits l;
    l.idleMs = 200;
    l.requestMs = 400;
    gateway->setLimits(l);
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, gateway->port());
    QVERIFY(s.waitForConnected(2000));
    QElapsedTimer t;
    t.start();
    for (char c : request) {
        // Once the gateway has closed the connection there is no point in sending the remaining
        // bytes.
        if (s.state() != QAbstractSocket::ConnectedState)
            break;
        s.write(QByteArray(1, c));
        s.flush();
        QTest::qWait(pauseMs);
    }
    QTRY_COMPARE_WITH_TIMEOUT(s.state(), QAbstractSocket::UnconnectedState, 3000);
    // One second leaves room for a slow machine yet is shorter than the 1460 ms of the full drip,
    // so the close must come before the request is complete.
    QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));
    QVERIFY(s.readAll().isEmpty());
    QVERIFY(fake->submitted.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(gateway->connectionCount(), 0, 1000);
}

// Quiet while its text is with the modem is not idle: the peer gets its answer.
void TstGateway::peerWaitingForTheModemIsKept()
{
    SmsGateway::Limits l;
    // The order of the times matters: idle limit 100 ms, modem delay 300 ms, command time-out 400
    // ms. The peer is silent for longer than the idle limit, but the text still succeeds.
    l.idleMs = 100;
    gateway->setLimits(l);
    fake->sendDelayMs = 300;
    QCOMPARE(answerTo(gateway->port(), {"#0661234567#bonjour#"}), SmsSent);
    QCOMPARE(fake->submitted.size(), 1);
}

void TstGateway::connectionsAreCapped()
{
    SmsGateway::Limits l;
    l.maxConnections = 2;
    gateway->setLimits(l);
    QTcpSocket a, b, c;
    for (QTcpSocket* s : {&a, &b}) {
        s->connectToHost(QHostAddress::LocalHost, gateway->port());
        QVERIFY(s->waitForConnected(2000));
    }
    // waitForConnected can return before the gateway has accepted the socket. Waiting for the
    // count ensures that both places are taken when the third peer arrives.
    QTRY_COMPARE_WITH_TIMEOUT(gateway->connectionCount(), 2, 2000);
    c.connectToHost(QHostAddress::LocalHost, gateway->port());
    QTRY_COMPARE_WITH_TIMEOUT(c.state(), QAbstractSocket::UnconnectedState, 2000);
    // A place freed is taken again.
    a.disconnectFromHost();
    // The next peer comes only after the gateway has noticed the departure, otherwise it could be
    // turned away as one too many.
    QTRY_COMPARE_WITH_TIMEOUT(gateway->connectionCount(), 1, 2000);
    QCOMPARE(answerTo(gateway->port(), {"Is Connnected"}), ConnectedYes);
    QCOMPARE(b.state(), QAbstractSocket::ConnectedState);
}

void TstGateway::queuedTextsAreCapped()
{
    SmsGateway::Limits l;
    // The text being sent counts towards the two: with 100 ms per text, three requests arriving
    // together give two sent and one refused.
    l.maxQueued = 2;
    gateway->setLimits(l);
    fake->sendDelayMs = 100;
    QTcpSocket peers[3];
    for (QTcpSocket& s : peers) {
        s.connectToHost(QHostAddress::LocalHost, gateway->port());
        QVERIFY(s.waitForConnected(2000));
    }
    for (QTcpSocket& s : peers)
        s.write("#0661234567#bonjour#");
    const auto allAnswered = [&peers] {
        return std::all_of(std::begin(peers), std::end(peers), [](QTcpSocket& s) { return s.bytesAvailable() > 0; });
    };
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(), 3000);
    QStringList answers;
    for (QTcpSocket& s : peers)
        answers << QString::fromUtf8(s.readAll());
    // Which peer is refused depends on arrival order, so the answers are sorted; "has been" comes
    // before "has not been".
    answers.sort();
    QCOMPARE(answers, (QStringList{SmsSent, SmsSent, SmsNotSent}));
    QCOMPARE(fake->submitted.size(), 2);
    // Answered, the places are free again.
    QCOMPARE(answerTo(gateway->port(), {"#0661234567#encore#"}), SmsSent);
}

void TstGateway::historyHoldsTheTextSent_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");
    const QString a160(160, u'a');
    QTest::newRow("fits") << u"Rappel: échéance du 15"_qs << u"Rappel: échéance du 15"_qs;
    // One message holds 160 characters of the GSM alphabet, so 165 are cut to 160. Arabic needs
    // 16-bit characters and leaves room for 70, hence 75 become 70 in the next row.
    QTest::newRow("longer than one message") << a160 + u"suite"_qs << a160;
    QTest::newRow("arabic, longer") << QString(75, QChar(0x0645)) << QString(70, QChar(0x0645));
    QTest::newRow("blanks around") << u"  Rappel\n \n"_qs << u"Rappel"_qs;
    // The text has 163 characters. Cutting at 160 leaves 159 letters and a blank, and the blank is
    // then trimmed, so trimming must also follow the cut.
    QTest::newRow("cut after a blank") << QString(159, u'a') + u" fin"_qs << QString(159, u'a');
}

// The workstation logs what the modem sent, not what was typed.
void TstGateway::historyHoldsTheTextSent()
{
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    SmsClient client;
    client.setQuietGap(20);
    QSignalSpy delivered(&client, &SmsClient::delivered);
    client.handOver(u"127.0.0.1"_qs, gateway->port(), {u"Client"_qs, {5}, u"0661234567"_qs, typed});
    QTRY_COMPARE_WITH_TIMEOUT(delivered.size(), 1, 3000);
    QCOMPARE(fake->submitted.size(), 1);
    QCOMPARE(fake->submitted[0].text, sent);
    QCOMPARE(delivered[0][0].value<HandOver>().text, sent);
}

// A network error other than "no server" is told, in French, by its name.
void TstGateway::clientTimeOutIsTold()
{
    QTcpServer silent; // accepts and never answers
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    SmsClient client;
    QSignalSpy noServer(&client, &SmsClient::noServer);
    QSignalSpy failed(&client, &SmsClient::failed);
    client.handOver(u"127.0.0.1"_qs, silent.serverPort(), {u"Client"_qs, {5}, u"0661234567"_qs, u"x"_qs});
    // The client's socket is found as its child object, which lets the test raise a network error
    // without waiting for a real one.
    auto* socket = client.findChild<QTcpSocket*>();
    QVERIFY(socket);
    // The hand-over must be under way before the error is raised.
    QTRY_COMPARE_WITH_TIMEOUT(socket->state(), QAbstractSocket::ConnectedState, 2000);
    // What the system reports when a connection times out.
    Q_EMIT socket->errorOccurred(QAbstractSocket::SocketTimeoutError);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed[0][0].toString(),
             u"Le SMS n'a pas été envoyé : délai de connexion dépassé en joignant le serveur SMS « 127.0.0.1 ». "
             "Vérifiez le réseau, puis envoyez le message à nouveau."_qs);
    QCOMPARE(noServer.size(), 0);
    // A failed hand-over must release the client, otherwise it would stay busy.
    QVERIFY(!client.isPending());
}

void TstGateway::clientDeliversCapturedRecord()
{
    SmsClient client;
    client.setQuietGap(20);
    QSignalSpy delivered(&client, &SmsClient::delivered);
    QSignalSpy noServer(&client, &SmsClient::noServer);
    HandOver h{u"Debiteur"_qs, {3, 41}, u"0661234567"_qs, u"Rappel:\nvotre échéance"_qs};
    client.handOver(u"127.0.0.1"_qs, gateway->port(), h);
    h.keys = {9, 9}; // the caller moved on: the captured record stays
    QTRY_COMPARE_WITH_TIMEOUT(delivered.size(), 1, 3000);
    const auto got = delivered[0][0].value<HandOver>();
    QCOMPARE(got.kind, u"Debiteur"_qs);
    QCOMPARE(got.keys, (QVariantList{3, 41}));
    QCOMPARE(got.text, u"Rappel:\nvotre échéance"_qs);
    QCOMPARE(fake->submitted.size(), 1);
    // The line break inside the message survives; trimming concerns the ends.
    QCOMPARE(fake->submitted[0].text, u"Rappel:\nvotre échéance"_qs);
    // The gateway closing the finished connection is not "no server".
    gateway->stop();
    // Destroyed here rather than in cleanup, whose own reset then finds nothing to do. The wait
    // that follows gives the client time to see the connection close.
    gateway.reset();
    QTest::qWait(100);
    QCOMPARE(noServer.size(), 0);
}

void TstGateway::clientAnswers_data()
{
    QTest::addColumn<QByteArray>("first");   // answer to "Is Connnected"
    QTest::addColumn<QByteArray>("second");  // answer to the request
    QTest::addColumn<bool>("requestSent");
    QTest::addColumn<bool>("delivered");
    QTest::newRow("sent") << QByteArray("Connnected Oui") << QByteArray("SMS has been sent") << true << true;
    QTest::newRow("not sent") << QByteArray("Connnected Oui") << QByteArray("SMS has not been sent") << true << false;
    // With the modem closed the client must stop after the question, so the second answer is not
    // used.
    QTest::newRow("modem closed") << QByteArray("Connnected Non") << QByteArray() << false << false;
    // An answer the client does not know must not be logged as a delivery.
    QTest::newRow("unknown answer") << QByteArray("Connnected Oui") << QByteArray("OK") << true << false;
}

void TstGateway::clientAnswers()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(bool, requestSent);
    QFETCH(bool, delivered);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QByteArray heard;
    connect(&server, &QTcpServer::newConnection, &server, [&] {
        QTcpSocket* s = server.nextPendingConnection();
        connect(s, &QTcpSocket::readyRead, s, [&, s] {
            const QByteArray got = s->readAll();
            // The bar marks where each read ended. It shows that the client sent the question and
            // the request separately, the second after the answer to the first.
            heard += got + '|';
            s->write(got == "Is Connnected" ? first : second);
        });
    });
    SmsClient client;
    client.setQuietGap(20);
    QSignalSpy spy(&client, &SmsClient::delivered);
    client.handOver(u"127.0.0.1"_qs, server.serverPort(), {u"Client"_qs, {5}, u"0661234567"_qs, u"x"_qs});
    const QByteArray expected = requestSent ? QByteArray("Is Connnected|#0661234567#x#|") : QByteArray("Is Connnected|");
    QTRY_COMPARE_WITH_TIMEOUT(heard, expected, 3000);
    QTest::qWait(100); // the last answer is taken after the quiet gap
    // Checked again after the pause: when the modem is closed, the first comparison is already
    // true before the client has handled the answer, so a request sent by mistake would show up
    // only now.
    QCOMPARE(heard, expected);
    QCOMPARE(spy.size(), delivered ? 1 : 0);
}

void TstGateway::clientWithoutServer()
{
    SmsClient client;
    QSignalSpy noServer(&client, &SmsClient::noServer);
    // No gateway published yet: no connection to port 0.
    client.handOver(QString(), 0, {u"Client"_qs, {5}, u"0661234567"_qs, u"x"_qs});
    // Checked without waiting, so the signal must be emitted inside handOver itself when there is
    // no port.
    QCOMPARE(noServer.size(), 1);
    QVERIFY(!client.isPending());
    // A closed port on this machine: connection refused.
    quint16 port = 0;
    {
        // The system picks a free port, and leaving the block closes the listener, so the
        // following connection is refused.
        QTcpServer s;
        QVERIFY(s.listen(QHostAddress::LocalHost, 0));
        port = s.serverPort();
    }
    client.handOver(u"127.0.0.1"_qs, port, {u"Client"_qs, {5}, u"0661234567"_qs, u"x"_qs});
    // The spy still holds the signal from the first call, hence 2. This time the refusal comes
    // through the event loop and has to be waited for.
    QTRY_COMPARE_WITH_TIMEOUT(noServer.size(), 2, 3000);
}

QTEST_GUILESS_MAIN(TstGateway)
#include "tst_gateway.moc"
