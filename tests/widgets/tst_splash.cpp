// The loading splash shown around long operations.
#include "support/TestDatabase.h"
#include "widgets/LoadingSplash.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QtTest>

using namespace tulm::widgets;

namespace {

int splashWindows()
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        n += qobject_cast<LoadingSplash*>(w) != nullptr;
    return n;
}

QString label(QWidget* splash, const char* name)
{
    auto* l = splash->findChild<QLabel*>(QLatin1String(name));
    return l ? l->text() : QStringLiteral("<absent>");
}

} // namespace

class TestSplash : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { AfficherChargement(false); }

    void showAndHide()
    {
        QCOMPARE(frmLoading(), nullptr);
        AfficherChargement(true, QStringLiteral("Chargement.."));
        QPointer<LoadingSplash> splash = frmLoading();
        QVERIFY(splash);
        QVERIFY(splash->isVisible());
        QCOMPARE(splash->objectName(), QStringLiteral("frmLoading"));
        QCOMPARE(splash->size(), QSize(LoadingSplash::Width, LoadingSplash::Height));
        QVERIFY(splash->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(splash->frameGeometry().center(), splash->screen()->availableGeometry().center());
        QCOMPARE(label(splash, "cxLabel1"), QStringLiteral("Chargement Data. Please Wait."));
        QCOMPARE(label(splash, "cxLabel2"), QStringLiteral("Loading: Chargement.."));
        QVERIFY(splash->findChild<QLabel*>(QStringLiteral("cxLabel1"))->font().bold());
        QVERIFY(!splash->findChild<QProgressBar*>()->isVisible());
        QVERIFY(splash->indicator()->isRunning());

        AfficherChargement(false, QStringLiteral("ignored"));
        QVERIFY(splash.isNull()); // destroyed at once, not later
        QCOMPARE(frmLoading(), nullptr);
        QCOMPARE(splashWindows(), 0);
    }

    void hideTwiceOrWithoutShow()
    {
        AfficherChargement(false);
        QCOMPARE(frmLoading(), nullptr);
        AfficherChargement(true, QStringLiteral("x"));
        AfficherChargement(false);
        AfficherChargement(false);
        QCOMPARE(frmLoading(), nullptr);
        QCOMPARE(splashWindows(), 0);
    }

    // A second show while one is up moves the text, never leaves a window behind.
    void secondShowReusesTheWindow()
    {
        AfficherChargement(true, QStringLiteral("Waiting..."));
        LoadingSplash* first = frmLoading();
        AfficherChargement(true, QStringLiteral("Restoration OK"));
        QCOMPARE(frmLoading(), first);
        QCOMPARE(label(first, "cxLabel2"), QStringLiteral("Loading: Restoration OK"));
        QCOMPARE(splashWindows(), 1);
        AfficherChargement(false);
        QCOMPARE(splashWindows(), 0);
    }

    // Painting the splash must not run the program's timers behind the
    // caller's back (a timed alert opening in the middle of a backup).
    void showRunsNoTimer()
    {
        bool fired = false;
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, this, [&fired] { fired = true; });
        timer.start(1);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 5) { } // the timer is due: the caller keeps the thread busy
        AfficherChargement(true, QStringLiteral("Save TULM DUDAREDUDIDO as.."));
        QVERIFY(!fired);
        QTRY_VERIFY(fired); // it runs once the caller is back in the event loop
    }

    void screenshot()
    {
        AfficherChargement(true, QStringLiteral("Chargement.."));
        QVERIFY(QTest::qWaitForWindowExposed(frmLoading()));
        QTest::qWait(300); // let the dots move into view
        QVERIFY(frmLoading()->grab().save(tulm::test::screenshotFolder() + QStringLiteral("/widgets-splash.png")));
    }
};

QTEST_MAIN(TestSplash)
#include "tst_splash.moc"
