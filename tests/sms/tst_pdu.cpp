// Texts in PDU mode: the alphabet choice, the one-message cut, the packing
// and the reading of what a modem gives back.
#include "sms/Pdu.h"

#include "support/FakeModem.h"

#include <QtTest>

using namespace tulm::sms;
using tulm::test::FakeModem;

// Checks the PDU code from three sides: encodeSubmit is read back by the fake modem's decoder,
// fixed hex strings go through decodeIncoming, and plain strings go through the three validators.
// Four of the cases are data-driven: Qt runs the slot named X_data first, then calls X once for
// each row it added, so the column names and types must agree with the QFETCH calls in X. The
// cases share no state and can run in any order.
class TstPdu : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void knownPdu();
    void encodeRoundTrip_data();
    void encodeRoundTrip();
    void cutToOneMessage_data();
    void cutToOneMessage();
    void decodeDeliver_data();
    void decodeDeliver();
    void decodeStatusReport();
    void refusesGarbage();
    void strictPatterns_data();
    void strictPatterns();
};

void TstPdu::knownPdu()
{
    // The classic "hellohello" packing, and a whole SUBMIT checked octet by octet.
    QCOMPARE(packSeptets(*toGsm7(u"hellohello"_qs)).toHex().toUpper(), QByteArray("E8329BFD4697D9EC37"));
    // In octets, 00 means no service centre, 0C is the twelve digits of the number, 91 the
    // international type, and the digits follow swapped in pairs, so 21 36 goes out as 12 63. The
    // 0A before the text counts ten septets, not the nine octets they pack into.
    const SubmitPdu p = encodeSubmit(u"+213661234567"_qs, u"hellohello"_qs, false);
    QCOMPARE(p.hex, QByteArray("0011000C91126316325476" "0000AA0A" "E8329BFD4697D9EC37"));
    // The length leaves out the leading service centre octet: 48 hex digits are 24 octets, so 23.
    QCOMPARE(p.tpduLength, p.hex.size() / 2 - 1);
}

void TstPdu::encodeRoundTrip_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("report");
    QTest::addColumn<bool>("ucs2");
    QTest::addColumn<int>("type");
    QTest::newRow("national, plain") << u"0661234567"_qs << u"Bonjour, votre dossier 12/2026"_qs << false << false << 0x81;
    QTest::newRow("international, report") << u"+213661234567"_qs << u"Payez avant le 31"_qs << true << false << 0x91;
    QTest::newRow("accents of the alphabet") << u"0661234567"_qs << u"échéance réglée à été"_qs << false << false << 0x81;
    // Brackets, braces and the euro sign each take an escape septet and a second one, so these 18
    // characters fill 23 septets.
    QTest::newRow("escapes") << u"0661234567"_qs << u"Solde [12] {ok} 5€"_qs << false << false << 0x81;
    // Nine digits leave half an octet over, which has to be padded on the way out and must not
    // come back as a tenth digit.
    QTest::newRow("odd digit count") << u"066123456"_qs << u"x"_qs << false << false << 0x81;
    QTest::newRow("arabic goes ucs2") << u"0661234567"_qs << u"السلام عليكم"_qs << false << true << 0x81;
    // The alphabet has the capital Ç but not the small one, and a single such character moves the
    // whole text to UCS-2.
    QTest::newRow("ç is not in the alphabet") << u"0661234567"_qs << u"reçu"_qs << true << true << 0x81;
}

void TstPdu::encodeRoundTrip()
{
    QFETCH(QString, phone);
    QFETCH(QString, text);
    QFETCH(bool, report);
    QFETCH(bool, ucs2);
    QFETCH(int, type);
    const SubmitPdu p = encodeSubmit(phone, text, report);
    // Read back by the fake modem's own decoder, which shares nothing with ours.
    const FakeModem::Submitted s = FakeModem::decodeSubmit(p.hex);
    QCOMPARE(s.phone, phone);
    QCOMPARE(s.numberType, type);
    QCOMPARE(s.ucs2, ucs2);
    QCOMPARE(s.statusReport, report);
    QCOMPARE(s.text, text);
    QCOMPARE(p.tpduLength, p.hex.size() / 2 - 1);
}

void TstPdu::cutToOneMessage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("keptChars");
    QTest::addColumn<int>("units"); // septets or UTF-16 units that go out
    QTest::addColumn<bool>("ucs2");
    const QString a160(160, u'a');
    QTest::newRow("160 septets fit") << a160 << 160 << 160 << false;
    QTest::newRow("161 cut to 160") << a160 + u'b' << 160 << 160 << false;
    // 158 plain septets and two for the euro sign make 160, although the text has 159 characters.
    QTest::newRow("escape pair at 159-160 fits") << QString(158, u'a') + u'€' << 159 << 160 << false;
    // The euro sign would need septets 160 and 161, so the cut falls before it. The b would fit in
    // the free septet but must not go out, because what is kept is a prefix of the text.
    QTest::newRow("escape pair never split") << QString(159, u'a') + u"€b"_qs << 159 << 159 << false;
    const QString ar70(70, QChar(0x0627));
    QTest::newRow("70 units fit") << ar70 << 70 << 70 << true;
    QTest::newRow("71 cut to 70") << ar70 + QChar(0x0628) << 70 << 70 << true;
    // An emoji is a surrogate pair: it never loses half of itself at the cut.
    QTest::newRow("surrogate pair at 69-70 fits") << QString(68, QChar(0x0627)) + u"😀"_qs << 70 << 70 << true;
    // 69 units and a pair make 71, so the pair is dropped whole and 69 units remain.
    QTest::newRow("surrogate pair never split") << QString(69, QChar(0x0627)) + u"😀"_qs << 69 << 69 << true;
}

void TstPdu::cutToOneMessage()
{
    QFETCH(QString, text);
    QFETCH(int, keptChars);
    QFETCH(int, units);
    QFETCH(bool, ucs2);
    const SubmitPdu p = encodeSubmit(u"0661234567"_qs, text, false);
    // left() counts UTF-16 units, so an emoji adds two to keptChars.
    QCOMPARE(p.fitted.text, text.left(keptChars));
    QCOMPARE(p.fitted.cut, keptChars < text.size());
    const FakeModem::Submitted s = FakeModem::decodeSubmit(p.hex);
    QCOMPARE(s.ucs2, ucs2);
    // The length field counts septets for GSM-7 but octets for UCS-2, so 70 units are announced as
    // 140.
    QCOMPARE(s.userDataLength, ucs2 ? units * 2 : units);
    QCOMPARE(s.text, text.left(keptChars));
}

// In the row with a header, the length 09 counts septets with the header included: its 6 octets
// are 48 bits, rounded up to 7 septets, which leaves two for the text. One fill bit follows the
// header, so H (0x48) shows up shifted as 0x90.
void TstPdu::decodeDeliver_data()
{
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("text");
    // Service centre +213..., sender +213661234567, GSM-7 "hellohello".
    QTest::newRow("gsm7") << QByteArray("07912131000000F0040C911263163254760000620101700000000AE8329BFD4697D9EC37")
                          << u"+213661234567"_qs << u"hellohello"_qs;
    // No service centre, national sender 0661234567, UCS-2 Arabic.
    QTest::newRow("ucs2") << QByteArray("00040A816016325476000862010170000000080633064406270645") << u"0661234567"_qs
                          << QString::fromUtf8("سلام");
    // Alphanumeric sender "Djezzy", text "Hi".
    QTest::newRow("alphanumeric sender") << QByteArray("00040BD0447559AFCF0300006201017000000002C834")
                                         << u"Djezzy"_qs << u"Hi"_qs;
    // A user-data header (6 octets: concatenation) before the GSM-7 text "Hi".
    QTest::newRow("gsm7 after a header") << QByteArray("00440A816016325476000062010170000000" "09050003010201" "9069")
                                         << u"0661234567"_qs << u"Hi"_qs;
}

void TstPdu::decodeDeliver()
{
    QFETCH(QByteArray, hex);
    QFETCH(QString, phone);
    QFETCH(QString, text);
    const auto in = decodeIncoming(hex);
    // A PDU that cannot be read gives an empty result, so this has to pass before in is
    // dereferenced.
    QVERIFY(in);
    QCOMPARE(in->kind, IncomingPdu::Deliver);
    QCOMPARE(in->phone, phone);
    QCOMPARE(in->text, text);
}

void TstPdu::decodeStatusReport()
{
    // Reference 7 to 0661234567, status 0 (delivered), then status 0x46 (expired).
    const QByteArray head = "0006070A8160163254766201017000000062010170000000";
    // The status is the last octet of the report, so each case adds its own to the same head.
    const auto ok = decodeIncoming(head + "00");
    QVERIFY(ok);
    QCOMPARE(ok->kind, IncomingPdu::StatusReport);
    QCOMPARE(ok->reference, 7);
    QCOMPARE(ok->phone, u"0661234567"_qs);
    QCOMPARE(ok->status, 0);
    QVERIFY(ok->text.contains(u"delivered"_qs));
    const auto expired = decodeIncoming(head + "46");
    QVERIFY(expired);
    QCOMPARE(expired->status, 0x46);
    QVERIFY(expired->text.contains(u"not delivered"_qs));
}

void TstPdu::refusesGarbage()
{
    // In turn: nothing, half an octet, no hex digits, a PDU that ends after its type octet, one
    // that announces 8 octets of user data and carries one, and a message type (low two bits 3)
    // that is neither a deliver nor a status report.
    for (const QByteArray& bad : {QByteArray(), QByteArray("0"), QByteArray("zz"), QByteArray("0004"),
                                  QByteArray("00040A8160163254760008620101700000000806"), QByteArray("0003")})
        QVERIFY2(!decodeIncoming(bad), bad.constData());
}

void TstPdu::strictPatterns_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("phone");
    QTest::addColumn<bool>("ussd");
    QTest::addColumn<bool>("pin");
    QTest::newRow("national") << u"0661234567"_qs << true << true << false;
    QTest::newRow("international") << u"+213661234567"_qs << true << true << false;
    QTest::newRow("balance code") << u"*222#"_qs << false << true << false;
    QTest::newRow("pin") << u"1234"_qs << true << true << true;
    QTest::newRow("pin too short") << u"123"_qs << true << true << false;
    // A quote would close the quoted argument of an AT command and let the rest be read as further
    // arguments.
    QTest::newRow("quote injection") << u"0661\",\"1"_qs << false << false << false;
    QTest::newRow("command injection") << u"0661234567;+CMGD=1"_qs << false << false << false;
    // The match has to reach the very end of the string: in a regular expression a plain $ also
    // matches just before a final line feed.
    QTest::newRow("trailing line feed") << u"0661234567\n"_qs << false << false << false;
    QTest::newRow("carriage return") << u"1234\rAT"_qs << false << false << false;
    QTest::newRow("hash in phone") << u"0661#234567"_qs << false << true << false;
    QTest::newRow("empty") << QString() << false << false << false;
}

void TstPdu::strictPatterns()
{
    QFETCH(QString, value);
    QFETCH(bool, phone);
    QFETCH(bool, ussd);
    QFETCH(bool, pin);
    QCOMPARE(isValidPhone(value), phone);
    QCOMPARE(isValidUssd(value), ussd);
    QCOMPARE(isValidPin(value), pin);
}

// No widget is used, so a QCoreApplication is enough and the test needs no display. The moc
// include below is required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TstPdu)
#include "tst_pdu.moc"
