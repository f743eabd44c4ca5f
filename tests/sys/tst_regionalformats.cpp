/*
 * Checks how dates and amounts are written and read, and that apply() sets a matching default
 * locale. Most expectations go both ways: text that parses is formatted again, and a formatted
 * amount is parsed again. TZ and the default QLocale belong to the whole process, so the tests
 * that change them save the old state first and put it back at the end.
 */
#include "sys/RegionalFormats.h"

#include <QFileInfo>
#include <QLocale>
#include <QtTest>

using namespace tulm::sys;
using tulm::db::Money;
using Grouping = regional::Grouping;

class TestRegionalFormats : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The zone is named once at start: a TZ already given is kept; without
    // one, TZ names the zone /etc/localtime points to, so that local times
    // read the same as before.
    void pinLocalTimeZone()
    {
        const QByteArray saved = qgetenv("TZ");
        // Recorded apart from the value, so that a variable that was absent is removed again
        // afterwards rather than left set to an empty string.
        const bool wasSet = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", "Africa/Algiers");
        regional::pinLocalTimeZone();
        QCOMPARE(qgetenv("TZ"), QByteArray("Africa/Algiers"));

        qunsetenv("TZ");
        // Converted while TZ is absent, so it holds the system zone's reading of noon. The same
        // conversion after the call must give the same UTC time.
        const QDateTime before = QDateTime(QDate(2024, 7, 1), QTime(12, 0)).toUTC();
        regional::pinLocalTimeZone();
        const QString target = QFileInfo(QStringLiteral("/etc/localtime")).canonicalFilePath();
        // Where /etc/localtime is a plain file or absent, the path names no zone and there is
        // nothing to compare.
        if (target.startsWith(QStringLiteral("/usr/share/zoneinfo/"))) {
            // The prefix is 20 characters long, so "/usr/share/zoneinfo/Africa/Algiers" leaves
            // "Africa/Algiers".
            QCOMPARE(QString::fromUtf8(qgetenv("TZ")), target.mid(20));
            QCOMPARE(QDateTime(QDate(2024, 7, 1), QTime(12, 0)).toUTC(), before);
        }
        if (wasSet)
            qputenv("TZ", saved);
        else
            qunsetenv("TZ");
    }

    void formatDates()
    {
        QCOMPARE(regional::formatDate(QDate(2024, 3, 5)), QStringLiteral("05/03/2024"));
        QCOMPARE(regional::formatDate(QDate()), QString());
        // The 999 milliseconds are cut off; rounding up would move the text into the next year.
        QCOMPARE(regional::formatDateTime(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999))),
                 QStringLiteral("31/12/2024 23:59:59"));
        QCOMPARE(regional::formatDateTime(QDateTime(QDate(2024, 1, 2), QTime(7, 8, 9))),
                 QStringLiteral("02/01/2024 07:08:09"));
        QCOMPARE(regional::formatDateTime(QDateTime()), QString());
    }

    void parseDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("plain") << "05/03/2024" << QDate(2024, 3, 5);
        QTest::newRow("surrounding blanks") << " 05/03/2024 " << QDate(2024, 3, 5);
        QTest::newRow("leap day") << "29/02/2024" << QDate(2024, 2, 29);
        // Impossible dates give an invalid QDate and are not moved to a nearby day such as 1
        // March.
        QTest::newRow("no leap day") << "29/02/2023" << QDate();
        QTest::newRow("no 31 April") << "31/04/2024" << QDate();
        QTest::newRow("day zero") << "00/01/2024" << QDate();
        QTest::newRow("month 13") << "01/13/2024" << QDate();
        // The form is strict: two digits for day and month, four for the year, with slashes.
        QTest::newRow("single digits") << "5/3/2024" << QDate();
        QTest::newRow("two-digit year") << "05/03/24" << QDate();
        QTest::newRow("ISO") << "2024-03-05" << QDate();
        QTest::newRow("dashes") << "05-03-2024" << QDate();
        QTest::newRow("with a time") << "05/03/2024 10:00" << QDate();
        QTest::newRow("letters") << "jj/mm/aaaa" << QDate();
        QTest::newRow("empty") << "" << QDate();
    }
    void parseDate()
    {
        QFETCH(QString, text);
        QFETCH(QDate, expected);
        const QDate parsed = regional::parseDate(text);
        QCOMPARE(parsed, expected);
        // The expected text is trimmed because blanks around the input are accepted but never
        // written.
        if (parsed.isValid())
            QCOMPARE(regional::formatDate(parsed), text.trimmed());
    }

    void formatAmount_data()
    {
        QTest::addColumn<qint64>("raw");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<Grouping>("grouping");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << 2 << Grouping::None << "0.00";
        // Raw amounts count ten-thousandths, so 12345000 stands for 1234.5000.
        QTest::newRow("plain") << qint64(12345000) << 2 << Grouping::None << "1234.50";
        QTest::newRow("grouped") << qint64(12345000) << 2 << Grouping::Blank << "1 234.50";
        QTest::newRow("three digits, no group") << qint64(9990000) << 2 << Grouping::Blank << "999.00";
        // Grouping counts digits without the sign; otherwise "-100" could be split after the
        // minus.
        QTest::newRow("negative, no blank after sign") << qint64(-1000000000) << 2 << Grouping::Blank << "-100 000.00";
        // The raw value is -1234567.8915, and its last two decimals are rounded away.
        QTest::newRow("negative millions rounded") << qint64(-12345678915) << 2 << Grouping::Blank << "-1 234 567.89";
        // 1.2250 lies exactly between 1.22 and 1.23 and goes to the even digit 2. Rounding halves
        // up would give 1.23.
        QTest::newRow("half to even") << qint64(12250) << 2 << Grouping::None << "1.22";
        QTest::newRow("no decimals") << qint64(12345670000) << 0 << Grouping::Blank << "1 234 567";
        QTest::newRow("four decimals") << qint64(123456789) << 4 << Grouping::Blank << "12 345.6789";
    }
    void formatAmount()
    {
        QFETCH(qint64, raw);
        QFETCH(int, decimals);
        QFETCH(Grouping, grouping);
        QFETCH(QString, expected);
        QCOMPARE(regional::formatAmount(Money::fromRaw(raw), decimals, grouping), expected);
        // What the program writes, it reads back.
        const std::optional<Money> readBack = Money::parse(expected);
        // Must come before the dereference below; on failure QVERIFY leaves the function.
        QVERIFY(readBack);
        // Both sides are compared at the printed precision, since rounding loses digits: raw 12250
        // is written as "1.22" and reads back as 12200, yet both print as "1.22".
        QCOMPARE(readBack->toString(decimals), Money::fromRaw(raw).toString(decimals));
    }

    void applySetsTheProgramsLocale()
    {
        const QLocale before;
        regional::apply();
        // Built after apply(), because a default-constructed QLocale takes the default in force at
        // that moment.
        const QLocale locale;
        QCOMPARE(locale.decimalPoint(), QStringLiteral("."));
        // Also shows that the locale puts no group separator between 1 and 234, unlike
        // Grouping::Blank.
        QCOMPARE(locale.toString(1234.5, 'f', 2), QStringLiteral("1234.50"));
        QCOMPARE(locale.toString(QDate(2024, 3, 5), QLocale::ShortFormat), QStringLiteral("05/03/2024"));
        bool ok = false;
        QCOMPARE(locale.toDouble(QStringLiteral("1234.5"), &ok), 1234.5);
        QVERIFY(ok);
        QLocale::setDefault(before);
    }
};

QTEST_GUILESS_MAIN(TestRegionalFormats)
#include "tst_regionalformats.moc"
