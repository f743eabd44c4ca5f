/*
 * Runs findLayoutGroup over lists of layout names, expecting the index of the first match or -1,
 * then checks that activateLayout returns false without X11. Each data row is searched once for
 * Arabic and once for French, so a row also shows that one language is not taken for the other.
 */
#include "sys/KeyboardLayout.h"

#include <QGuiApplication>
#include <QtTest>

using namespace tulm::sys;

class TestKeyboardLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void findLayoutGroup_data()
    {
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<int>("arabic");
        QTest::addColumn<int>("french");
        QTest::newRow("US then Arabic") << QStringList{"English (US)", "Arabic"} << 1 << -1;
        QTest::newRow("French then Moroccan Arabic") << QStringList{"French", "Arabic (Morocco)"} << 1 << 0;
        QTest::newRow("case-insensitive") << QStringList{"ARABIC", "french (switzerland)"} << 0 << 1;
        // Short codes match as well as full names: "ara" is at index 2 and "fr" at index 1.
        QTest::newRow("short names") << QStringList{"us", "fr", "ara"} << 2 << 1;
        QTest::newRow("fra code") << QStringList{"fra", "ara"} << 1 << 0;
        QTest::newRow("first of several") << QStringList{"French (AZERTY)", "French", "Arabic", "Arabic (Syria)"}
                                          << 2 << 0;
        // Each name merely begins with or contains a searched code, as "Marathi" contains "ara",
        // so matching must work on whole words.
        QTest::newRow("letters inside other words") << QStringList{"Marathi", "Afrikaans", "Arabian Sea"} << -1 << -1;
        QTest::newRow("none configured") << QStringList{} << -1 << -1;
        QTest::newRow("empty name") << QStringList{QString()} << -1 << -1;
    }

    void findLayoutGroup()
    {
        QFETCH(QStringList, groups);
        QFETCH(int, arabic);
        QFETCH(int, french);
        QCOMPARE(tulm::sys::findLayoutGroup(groups, Layout::Arabic), arabic);
        QCOMPARE(tulm::sys::findLayoutGroup(groups, Layout::French), french);
    }

    // Off X11 the switch is a no-op that says it did nothing.
    void activateOffX11()
    {
        // The platform is fixed when the application object is created, so the run must be started
        // with "offscreen"; on another one this stops the test before a real layout is switched.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
        QVERIFY(!activateLayout(Layout::Arabic));
        QVERIFY(!activateLayout(Layout::French));
    }
};

QTEST_MAIN(TestKeyboardLayout)
#include "tst_keyboardlayout.moc"
