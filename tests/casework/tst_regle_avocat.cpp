// The lawyer register's rules: the postal account builder and what the
// statement says is still owed.
#include "casework/RegleAvocat.h"

#include <QtTest>

#include <optional>

using namespace Qt::StringLiterals;
using tulm::db::Money;

using OptMoney = std::optional<Money>;
// addColumn and QFETCH carry values through Qt's meta-type system, so the optional amount is
// registered here. The macro has to stand at global scope, outside any namespace.
Q_DECLARE_METATYPE(OptMoney)

namespace {

// Hands on the optional that parse returns, without unwrapping it, so that a row can mix m("...")
// with an empty OptMoney() in the same column.
OptMoney m(const char* text)
{
    return Money::parse(QString::fromLatin1(text));
}

} // namespace

class TestRegleAvocat : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The account is the prefix 00799999, then zeros, then number and key, filled up to 20
    // characters: "1234567" and "89" make 9, so 8 + 3 zeros + 9. A longer result is kept whole,
    // not cut.
    void compteCcp_data()
    {
        QTest::addColumn<QString>("numero");
        QTest::addColumn<QString>("cle");
        QTest::addColumn<QString>("compte"); // null: nothing built
        QTest::newRow("empty number and key") << u""_s << u""_s << u"00799999000000000000"_s;
        QTest::newRow("usual account") << u"1234567"_s << u"89"_s << u"00799999000123456789"_s;
        QTest::newRow("exactly 20") << u"123456789012"_s << u""_s << u"00799999123456789012"_s;
        QTest::newRow("13 characters: 21 long") << u"12345678901"_s << u"23"_s << u"007999991234567890123"_s;
        QTest::newRow("number 0") << u"0"_s << u"45"_s << QString();
        QTest::newRow("number 00 is a number") << u"00"_s << u""_s << u"00799999000000000000"_s;
    }
    void compteCcp()
    {
        QFETCH(QString, numero);
        QFETCH(QString, cle);
        QFETCH(QString, compte);
        const std::optional<QString> c = tulm::casework::compteCcp(numero, cle);
        // Whether an account was built is compared first, so the optional is only read when it
        // holds one.
        QCOMPARE(c.has_value(), !compte.isNull());
        if (c)
            QCOMPARE(*c, compte);
    }

    // What remains is finished minus paid, an absent amount counting as 0. It may go negative: 0 -
    // 500.25 gives -500.25.
    void resteAPayer_data()
    {
        QTest::addColumn<OptMoney>("termine");
        QTest::addColumn<OptMoney>("versement");
        QTest::addColumn<OptMoney>("reste");
        QTest::newRow("nothing at all") << OptMoney() << OptMoney() << m("0");
        QTest::newRow("finished, nothing paid") << m("15000") << OptMoney() << m("15000");
        QTest::newRow("paid without finished steps") << OptMoney() << m("500.25") << m("-500.25");
        QTest::newRow("part paid") << m("23000.10") << m("8000.05") << m("15000.05");
    }
    void resteAPayer()
    {
        QFETCH(OptMoney, termine);
        QFETCH(OptMoney, versement);
        QFETCH(OptMoney, reste);
        QCOMPARE(tulm::casework::resteAPayerAvocat(termine, versement), *reste);
    }
};

QTEST_MAIN(TestRegleAvocat)
#include "tst_regle_avocat.moc"
