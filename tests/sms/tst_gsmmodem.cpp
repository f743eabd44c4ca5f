// The AT/PDU driver against a fake modem on a pseudo-terminal.
#include "sms/GsmModem.h"

#include "support/FakeModem.h"

#include <QSignalSpy>
#include <QtTest>

#include <optional>

using namespace tulm::sms;
using tulm::test::FakeModem;

namespace {

// Starts with done false, so a test can tell a callback that has not run yet from one that
// reported failure; ok alone would be false in both cases.
struct Outcome {
    bool done = false;
    bool ok = false;
    QString error;
};

// The returned lambda keeps a reference to o, so the Outcome must outlive the command it is handed
// to. A second call would overwrite the first result.
auto recorder(Outcome& o)
{
    return [&o](bool ok, const QString& error) {
        o.done = true;
        o.ok = ok;
        o.error = error;
    };
}

} // namespace

class TstGsmModem : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void initialisesAndReadsIdentity();
    void sendsOnePdu_data();
    void sendsOnePdu();
    void commandsNeverOverlap();
    void lateAnswerGoesToItsOwnText_data();
    void lateAnswerGoesToItsOwnText();
    void modemThatStopsAnswering();
    void refusesBadNumbersAndCodes();
    void pinIsSentOnceWhenRefused();
    void pinAskedHoldsTheQueue();
    void incomingTextAndReport();
    void ringAndUssd();
    void unplugFailsWaitingCommands();

private:
    bool openInitialised();
    // Both pointers are set by init() and freed by cleanup(), which Qt Test runs around every test
    // function and every data row, so no row inherits the queue or PIN state of another.
    FakeModem* fake = nullptr;
    GsmModem* modem = nullptr;
};

void TstGsmModem::init()
{
    fake = new FakeModem;
    QVERIFY(fake->isValid());
    modem = new GsmModem;
    // Short enough for a silent modem to time out well inside the 3000 ms waits used below. Tests
    // that depend on the timing set their own value after initialisation.
    modem->setCommandTimeout(300);
}

void TstGsmModem::cleanup()
{
    // The driver goes first, while the fake end of the pseudo-terminal still exists.
    delete modem;
    delete fake;
}

// Opens the port and waits for the whole start-up dialogue. It is also called on a modem that is
// already open, to run the dialogue again.
bool TstGsmModem::openInitialised()
{
    QSignalSpy ready(modem, &GsmModem::initialised);
    if (!modem->open(fake->slavePath(), 11500))
        return false;
    // QSignalSpy::wait() counts emissions that arrive while it runs, so this relies on initialised
    // coming from the event loop and not from inside open().
    return ready.wait(3000);
}

void TstGsmModem::initialisesAndReadsIdentity()
{
    QVERIFY(openInitialised());
    // Echo off first, extended errors, PDU mode, new texts and reports notified.
    QCOMPARE(fake->commands.mid(0, 5),
             (QList<QByteArray>{"ATE0", "AT+CMEE=1", "AT+CPIN?", "AT+CMGF=0", "AT+CNMI=2,1,0,1,0"}));
    // AT+CMGF=1 would select text mode, in which the modem no longer takes or returns the PDUs the
    // driver works with.
    QCOMPARE(fake->count("AT+CMGF=1"), 0);
    QCOMPARE(modem->identity().manufacturer, u"FakeCom"_qs);
    QCOMPARE(modem->identity().device, u"FM-100"_qs);
    QCOMPARE(modem->identity().version, u"1.0.7"_qs);
    QCOMPARE(modem->identity().imei, u"356938035643809"_qs);
    QVERIFY(!fake->overlapped);
}

void TstGsmModem::sendsOnePdu_data()
{
    // The enum travels through the table as an int and is cast back in the test.
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("report");
    QTest::addColumn<bool>("ok");
    QTest::newRow("sent") << int(FakeModem::SendOutcome::Sent) << false << true;
    QTest::newRow("sent with report") << int(FakeModem::SendOutcome::Sent) << true << true;
    QTest::newRow("+CMS ERROR") << int(FakeModem::SendOutcome::CmsError) << false << false;
    // No answer comes at all here, so the failure has to come from the driver's own 300 ms
    // time-out.
    QTest::newRow("silence is a failure") << int(FakeModem::SendOutcome::Silent) << false << false;
}

void TstGsmModem::sendsOnePdu()
{
    QFETCH(int, outcome);
    QFETCH(bool, report);
    QFETCH(bool, ok);
    QVERIFY(openInitialised());
    fake->sendOutcome = FakeModem::SendOutcome(outcome);
    QSignalSpy sent(modem, &GsmModem::smsSent);
    Outcome o;
    modem->sendSms(u"0661234567"_qs, u"Rappel: échéance du 15"_qs, report, recorder(o));
    QTRY_VERIFY_WITH_TIMEOUT(o.done, 3000);
    QCOMPARE(o.ok, ok);
    // smsSent goes with success alone: the two failing rows run the callback but leave the spy
    // empty.
    QCOMPARE(sent.size(), ok ? 1 : 0);
    // The text reaches the fake in every row, failing ones included, so a failure here is about
    // the answer and not about a text held back. It also shows that the driver does not resend by
    // itself.
    QCOMPARE(fake->submitted.size(), 1);
    const FakeModem::Submitted& s = fake->submitted.first();
    QCOMPARE(s.phone, u"0661234567"_qs);
    QCOMPARE(s.text, u"Rappel: échéance du 15"_qs);
    QCOMPARE(s.statusReport, report);
    QVERIFY(s.lengthMatches);
    // After a silent modem the next command still gets its own answer.
    Outcome next;
    fake->sendOutcome = FakeModem::SendOutcome::Sent;
    modem->sendSms(u"0661234567"_qs, u"encore"_qs, false, recorder(next));
    QTRY_VERIFY_WITH_TIMEOUT(next.done, 3000);
    QVERIFY(next.ok);
    QCOMPARE(fake->submitted.last().text, u"encore"_qs);
}

void TstGsmModem::commandsNeverOverlap()
{
    QVERIFY(openInitialised());
    // With each send answered 60 ms late, the second text and the USSD code are already waiting
    // while the first is in progress. All three are handed over before the event loop runs, so the
    // driver has to queue them.
    fake->sendDelayMs = 60;
    Outcome a, b, c;
    modem->sendSms(u"0661234567"_qs, u"un"_qs, false, recorder(a));
    modem->sendSms(u"0771234567"_qs, u"deux"_qs, false, recorder(b));
    modem->dialUssd(u"*222#"_qs, recorder(c));
    QTRY_VERIFY_WITH_TIMEOUT(a.done && b.done && c.done, 3000);
    QVERIFY(a.ok && b.ok && c.ok);
    QVERIFY(!fake->overlapped);
    QCOMPARE(fake->submitted.size(), 2);
    QCOMPARE(fake->submitted[1].text, u"deux"_qs);
}

void TstGsmModem::lateAnswerGoesToItsOwnText_data()
{
    QTest::addColumn<int>("first");  // answered after the time-out
    QTest::addColumn<int>("second"); // answered at once
    QTest::addColumn<bool>("firstOk");
    QTest::addColumn<bool>("secondOk");
    // The two outcomes differ in each row on purpose: if the late answer were credited to the
    // second text, both flags would come out swapped and the test would fail.
    QTest::newRow("sent late, next refused") << int(FakeModem::SendOutcome::Sent)
                                             << int(FakeModem::SendOutcome::CmsError) << true << false;
    QTest::newRow("refused late, next sent") << int(FakeModem::SendOutcome::CmsError)
                                             << int(FakeModem::SendOutcome::Sent) << false << true;
}

// The modem answers the first text after the time-out: that answer is the
// first text's, and the next text goes only once the modem is in step again.
void TstGsmModem::lateAnswerGoesToItsOwnText()
{
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(bool, firstOk);
    QFETCH(bool, secondOk);
    QVERIFY(openInitialised());
    // The time-out falls at 150 ms and the answer at 400 ms, so the driver must keep the first
    // text open for about 250 ms more instead of failing it when the time-out strikes.
    modem->setCommandTimeout(150);
    fake->sendOutcome = FakeModem::SendOutcome(first);
    fake->sendDelayMs = 400;
    Outcome a, b;
    // Empty means the second text never reached the modem; a value with done false means it went
    // out too early.
    std::optional<Outcome> firstWhenNextCame;
    // The fake's behaviour is switched when the second AT+CMGS line arrives. Doing it sooner would
    // change the answer still owed to the first text. The count of 2 includes the line just
    // received, and the later USSD command does not match the prefix.
    connect(fake, &FakeModem::commandReceived, this, [&](const QByteArray& line) {
        if (line.startsWith("AT+CMGS") && fake->count("AT+CMGS") == 2) {
            firstWhenNextCame = a;
            fake->sendOutcome = FakeModem::SendOutcome(second);
            fake->sendDelayMs = 0;
        }
    });
    QSignalSpy sent(modem, &GsmModem::smsSent);
    modem->sendSms(u"0661234567"_qs, u"un"_qs, false, recorder(a));
    modem->sendSms(u"0771234567"_qs, u"deux"_qs, false, recorder(b));
    QTRY_VERIFY_WITH_TIMEOUT(a.done && b.done, 3000);
    QCOMPARE(a.ok, firstOk);
    QCOMPARE(b.ok, secondOk);
    QCOMPARE(fake->submitted.size(), 2);
    QCOMPARE(sent.size(), 1);
    // Exactly one text succeeds in each row, and the signal's first argument tells which: 1 for
    // the first, 2 for the second.
    QCOMPARE(sent[0][0].toInt(), firstOk ? 1 : 2);
    // The first text had its own outcome before the next one reached the modem.
    QVERIFY(firstWhenNextCame.has_value());
    QVERIFY(firstWhenNextCame->done);
    QCOMPARE(firstWhenNextCame->ok, firstOk);
    // And the line is in step for what follows.
    Outcome c;
    modem->dialUssd(u"*222#"_qs, recorder(c));
    QTRY_VERIFY_WITH_TIMEOUT(c.done, 3000);
    QVERIFY(c.ok);
}

// A modem that answers nothing, not even "AT": the wait ends, and the texts
// queued behind fail at once instead of each waiting its turn for nothing.
void TstGsmModem::modemThatStopsAnswering()
{
    QVERIFY(openInitialised());
    modem->setCommandTimeout(100);
    fake->sendOutcome = FakeModem::SendOutcome::Silent;
    // Overrides the reply to the bare AT with which the driver probes a modem that missed its
    // time-out.
    fake->replies.insert("AT", QByteArray()); // a blank line, no result
    QSignalSpy errors(modem, &GsmModem::gsmError);
    Outcome a, b;
    QElapsedTimer t;
    t.start();
    modem->sendSms(u"0661234567"_qs, u"un"_qs, false, recorder(a));
    modem->sendSms(u"0661234567"_qs, u"deux"_qs, false, recorder(b));
    QTRY_VERIFY_WITH_TIMEOUT(a.done && b.done, 3000);
    QVERIFY(!a.ok && !b.ok);
    // The two errors differ: the text that was under way reports the time-out, the one still
    // queued reports that the modem no longer answers.
    QCOMPARE(a.error, u"délai dépassé"_qs);
    QCOMPARE(b.error, u"le modem ne répond plus"_qs);
    QCOMPARE(fake->submitted.size(), 1);
    QCOMPARE(fake->count("AT+CMGS"), 1);
    // The list is searched for whole lines equal to AT, so ATE0 or AT+CMGS do not count as probes.
    QCOMPARE(fake->commands.count(QByteArray("AT")), GsmModem::MaxProbes);
    // One 100 ms wait for the text plus one for each probe, with a second of slack. A driver that
    // let the second text wait its own turn as well would go on to submit it, which the counts
    // above exclude.
    QVERIFY(t.elapsed() < 100 * (GsmModem::MaxProbes + 1) + 1000);
    // One gsmError for the whole breakdown, not one for each failed text.
    QCOMPARE(errors.size(), 1);
    // The modem back to life: the next text is sent.
    fake->replies.remove("AT");
    fake->sendOutcome = FakeModem::SendOutcome::Sent;
    Outcome c;
    modem->sendSms(u"0661234567"_qs, u"trois"_qs, false, recorder(c));
    QTRY_VERIFY_WITH_TIMEOUT(c.done, 3000);
    QVERIFY(c.ok);
}

void TstGsmModem::refusesBadNumbersAndCodes()
{
    QVERIFY(openInitialised());
    const int before = fake->commands.size();
    Outcome phone, ussd;
    // Pasted into a command line as it stands, this number would close the quotes and start a
    // second command, AT+CMGD=1, which deletes a stored message.
    modem->sendSms(u"0661\"\r\nAT+CMGD=1"_qs, u"x"_qs, false, recorder(phone));
    modem->dialUssd(u"*222#\",1\rATD"_qs, recorder(ussd));
    // Checked without running the event loop: a refusal must call the callback before sendSms() or
    // dialUssd() returns.
    QVERIFY(phone.done && !phone.ok);
    QVERIFY(ussd.done && !ussd.ok);
    // Leaves time for anything written to the port to reach the fake before the commands are
    // counted again.
    QTest::qWait(50);
    QCOMPARE(fake->commands.size(), before);
}

// A SIM card blocks after a few wrong PINs, so the number of attempts is followed through repeated
// openings. It ends at 2: one for 1111 and one for 4321.
void TstGsmModem::pinIsSentOnceWhenRefused()
{
    fake->requiredPin = u"4321"_qs;
    modem->setPin(u"1111"_qs);
    QSignalSpy errors(modem, &GsmModem::gsmError);
    QSignalSpy refusedNow(modem, &GsmModem::pinRefused);
    // Without setAskForPin(true), a refused PIN does not stop the start-up: initialised still
    // comes.
    QVERIFY(openInitialised());
    QCOMPARE(fake->pinAttempts, 1);
    QCOMPARE(refusedNow.size(), 1);
    // Opening again with the same PIN does not try it a second time.
    QVERIFY(openInitialised());
    QCOMPARE(fake->pinAttempts, 1);
    // Error texts may be shown or logged, so the PIN must not appear in them.
    bool leaked = false;
    for (const QList<QVariant>& e : errors)
        leaked = leaked || e.first().toString().contains(u"1111"_qs);
    QVERIFY(!leaked);
    // A PIN that does not have the PIN's form never reaches the modem.
    modem->setPin(u"12\"34"_qs);
    QVERIFY(openInitialised());
    QCOMPARE(fake->pinAttempts, 1);
    // Refused in an earlier run: not tried either.
    QSignalSpy refused(modem, &GsmModem::pinRefused);
    // The second argument marks the PIN as already refused. The new spy starts at zero, so it
    // shows that skipping the PIN does not announce a refusal again.
    modem->setPin(u"2222"_qs, true);
    QVERIFY(openInitialised());
    QCOMPARE(fake->pinAttempts, 1);
    QCOMPARE(refused.size(), 0);
    // A new PIN in the settings is tried.
    modem->setPin(u"4321"_qs);
    QVERIFY(openInitialised());
    QCOMPARE(fake->pinAttempts, 2);
    QVERIFY(fake->pinAccepted);
}

// Asked for, a missing or refused PIN holds every command back until one is
// given; the one given is sent once, ahead of the rest.
void TstGsmModem::pinAskedHoldsTheQueue()
{
    fake->requiredPin = u"4321"_qs;
    modem->setAskForPin(true);
    modem->setPin(u"1111"_qs);
    QSignalSpy needed(modem, &GsmModem::pinNeeded);
    QSignalSpy ready(modem, &GsmModem::initialised);
    QVERIFY(modem->open(fake->slavePath(), 11500));
    QVERIFY(needed.wait(3000));
    QCOMPARE(needed.first().first().toBool(), true); // the settings' PIN was refused
    QVERIFY(modem->waitingForPin());
    GsmModem::Reply ati;
    // Queued while the driver waits for a PIN. The callback fills ati once it is answered, so
    // empty lines mean the command is still held.
    modem->command("ATI", [&ati](const GsmModem::Reply& r) { ati = r; });
    QTest::qWait(100);
    // The refused attempt is still the last line the modem saw after 100 ms: neither ATI nor the
    // rest of the start-up has gone out.
    QCOMPARE(fake->commands.last(), QByteArray("AT+CPIN=\"1111\""));
    QVERIFY(ati.lines.isEmpty());
    // Neither a malformed PIN nor the refused one is sent.
    QVERIFY(!modem->providePin(u"12a4"_qs));
    QVERIFY(!modem->providePin(u"1111"_qs));
    QVERIFY(modem->waitingForPin());
    QVERIFY(modem->providePin(u"4321"_qs));
    QVERIFY(ready.wait(3000));
    QTRY_VERIFY(!ati.lines.isEmpty());
    QCOMPARE(fake->pinAttempts, 2);
    QVERIFY(fake->pinAccepted);
    // The start-up resumes with AT+CMGF=0 straight after the accepted PIN, so the ATI queued
    // earlier does not slip in between.
    const qsizetype pinAt = fake->commands.indexOf("AT+CPIN=\"4321\"");
    QCOMPARE(fake->commands.mid(pinAt, 2), (QList<QByteArray>{"AT+CPIN=\"4321\"", "AT+CMGF=0"}));
    // The PINs turned down by providePin() return false without raising pinNeeded again.
    QCOMPARE(needed.size(), 1);
}

void TstGsmModem::incomingTextAndReport()
{
    QVERIFY(openInitialised());
    QSignalSpy received(modem, &GsmModem::smsReceived);
    fake->stored.insert(3, "00040A816016325476000862010170000000080633064406270645");
    // The notice names only the storage and the index, so the driver has to fetch the text with
    // AT+CMGR=3 before it can emit smsReceived.
    fake->push("+CMTI: \"SM\",3");
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 3000);
    QCOMPARE(received[0][0].toString(), u"SM"_qs);
    QCOMPARE(received[0][1].toInt(), 3);
    auto sms = received[0][2].value<IncomingPdu>();
    QCOMPARE(sms.phone, u"0661234567"_qs);
    QCOMPARE(sms.text, QString::fromUtf8("سلام"));
    QVERIFY(fake->commands.contains("AT+CMGR=3"));

    // A report arrives whole, its PDU on the line after +CDS. It has no storage index, hence the
    // -1 below.
    fake->push("+CDS: 25\r\n0006070A8160163254766201017000000062010170000000" "00");
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 2, 3000);
    QCOMPARE(received[1][1].toInt(), -1);
    sms = received[1][2].value<IncomingPdu>();
    QCOMPARE(sms.kind, IncomingPdu::StatusReport);
    QCOMPARE(sms.reference, 7);
}

void TstGsmModem::ringAndUssd()
{
    QVERIFY(openInitialised());
    QSignalSpy ring(modem, &GsmModem::ring);
    QSignalSpy ussd(modem, &GsmModem::ussdReceived);
    // Pushed just before a command, so the unsolicited line can arrive while the driver waits for
    // a result and must not be taken for one.
    fake->push("RING");
    Outcome o;
    modem->dialUssd(u"*222#"_qs, recorder(o));
    // The command's OK and the network's USSD reply are separate events, so both are awaited.
    QTRY_VERIFY_WITH_TIMEOUT(o.done && ussd.size() == 1, 3000);
    QVERIFY(o.ok);
    QCOMPARE(ring.size(), 1);
    QCOMPARE(ussd[0][0].toString(), u"Solde: 100 DA"_qs);
    QVERIFY(fake->commands.contains("AT+CUSD=1,\"*222#\",15"));
}

void TstGsmModem::unplugFailsWaitingCommands()
{
    QVERIFY(openInitialised());
    fake->sendOutcome = FakeModem::SendOutcome::Silent;
    // Longer than the 3000 ms wait below, so the failures can come from the unplugging and not
    // from a time-out.
    modem->setCommandTimeout(5000);
    QSignalSpy gone(modem, &GsmModem::unplugged);
    Outcome a, b;
    modem->sendSms(u"0661234567"_qs, u"un"_qs, false, recorder(a));
    modem->sendSms(u"0661234567"_qs, u"deux"_qs, false, recorder(b));
    // Unplugs once the first text is with the modem and the second is still queued, which covers
    // both kinds of waiting command.
    QTRY_COMPARE_WITH_TIMEOUT(fake->submitted.size(), 1, 3000);
    fake->unplug();
    QTRY_VERIFY_WITH_TIMEOUT(a.done && b.done, 3000);
    QVERIFY(!a.ok && !b.ok);
    QCOMPARE(gone.size(), 1);
    QVERIFY(!modem->isOpen());
}

QTEST_GUILESS_MAIN(TstGsmModem)
#include "tst_gsmmodem.moc"
