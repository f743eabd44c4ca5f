// Windows fit the screen: never larger than its available area, commands
// in reach, on a 1280×800 screen.
#include "db/Dataset.h"
#include "support/FormHarness.h"
#include "support/ScreenSize.h"
#include "support/TestDatabase.h"
#include "support/TestSchema.h"
#include "widgets/DataGrid.h"
#include "widgets/RecordForm.h"
#include "widgets/WindowFit.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace tulm;
using namespace Qt::StringLiterals;

class TestWindowFit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fittedGeometry_data();
    void fittedGeometry();
    void centredGeometry_data();
    void centredGeometry();
    void windowsOpenCentred();
    void recordFormOnASmallScreen();
};

void TestWindowFit::fittedGeometry_data()
{
    QTest::addColumn<QRect>("wanted");
    QTest::addColumn<QRect>("expected");
    // The available area of a 1280×800 screen with a 32-pixel panel at the
    // bottom; 16 pixels kept free on every side.
    QTest::newRow("fits: left alone") << QRect(100, 50, 640, 480) << QRect(100, 50, 640, 480);
    QTest::newRow("too tall") << QRect(90, 40, 1100, 804) << QRect(90, 16, 1100, 736);
    QTest::newRow("too large both ways") << QRect(0, 0, 1600, 1000) << QRect(16, 16, 1248, 736);
    QTest::newRow("over the right edge") << QRect(900, 100, 600, 400) << QRect(664, 100, 600, 400);
    QTest::newRow("off the screen: centred") << QRect(3000, 2000, 400, 300) << QRect(440, 234, 400, 300);
}

void TestWindowFit::fittedGeometry()
{
    QFETCH(QRect, wanted);
    QFETCH(QRect, expected);
    QCOMPARE(widgets::fittedGeometry(wanted, QRect(0, 0, 1280, 768)), expected);
}

void TestWindowFit::centredGeometry_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("owner");
    QTest::addColumn<QRect>("expected");
    // The same 1280×768 available area.
    QTest::newRow("no owner: the screen's centre") << QSize(640, 480) << QRect() << QRect(320, 144, 640, 480);
    QTest::newRow("over its owner") << QSize(400, 300) << QRect(100, 50, 600, 400) << QRect(200, 100, 400, 300);
    QTest::newRow("owner near an edge: kept inside")
        << QSize(400, 300) << QRect(1000, 550, 300, 200) << QRect(864, 452, 400, 300);
    QTest::newRow("too tall: shrunk, still centred") << QSize(600, 900) << QRect() << QRect(340, 16, 600, 736);
    QTest::newRow("too large both ways") << QSize(1600, 1000) << QRect() << QRect(16, 16, 1248, 736);
}

void TestWindowFit::centredGeometry()
{
    QFETCH(QSize, size);
    QFETCH(QRect, owner);
    QFETCH(QRect, expected);
    QCOMPARE(widgets::centredGeometry(size, owner, QRect(0, 0, 1280, 768)), expected);
}

// Shown windows: a window nothing placed opens centred (over its owner when
// it has one), one the program placed stays where it was put.
void TestWindowFit::windowsOpenCentred()
{
    widgets::installWindowFitting(qApp);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const auto centre = [](const QWidget& w) { return w.frameGeometry().center(); };

    QWidget alone;
    alone.resize(500, 300);
    alone.show();
    QVERIFY(QTest::qWaitForWindowExposed(&alone));
    QVERIFY((centre(alone) - available.center()).manhattanLength() <= 2);

    QWidget owner;
    owner.setGeometry(60, 80, 700, 500);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    QDialog dialog(&owner);
    dialog.resize(300, 200);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY((centre(dialog) - centre(owner)).manhattanLength() <= 2);
    dialog.hide();

    // Too large for the screen: shrunk and centred, not pushed into a corner.
    QWidget large;
    large.resize(900, 1200);
    large.show();
    QVERIFY(QTest::qWaitForWindowExposed(&large));
    QVERIFY(available.contains(large.frameGeometry()));
    QVERIFY(qAbs(centre(large).x() - available.center().x()) <= 2);

    QWidget placed;
    placed.setGeometry(40, 30, 300, 200);
    placed.show();
    QVERIFY(QTest::qWaitForWindowExposed(&placed));
    QCOMPARE(placed.geometry().topLeft(), QPoint(40, 30));
}

// A register as crowded as the debtor file: thirteen tabs of many fields,
// a long command bar, asked for at 1100×1000.
void TestWindowFit::recordFormOnASmallScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    QCOMPARE(screen->geometry().size(), QSize(1280, 800));
    test::TestDatabase db;
    test::createTestData(db.connection());
    db::Dataset clients(db.connection(), u"Client"_s);
    clients.setTable(&test::testTable("Client"));
    clients.setSql(u"select * from Client order by Num_Client"_s);
    widgets::RecordForm form(nullptr, clients);
    form.setObjectName(u"F_Client"_s);
    for (int t = 0; t < 13; ++t) {
        widgets::RecordPage* page = form.addTab(u"Onglet "_s + QString::number(t + 1));
        for (int i = 0; i < 6; ++i)
            for (const QString& f : {u"Nom"_s, u"Ville"_s, u"Date_Contrat"_s, u"Solde"_s, u"Note"_s})
                page->field(f, f + u' ' + QString::number(i));
    }
    for (int c = 0; c < 8; ++c)
        form.addCommand(u"Commande_"_s + QString::number(c), u"Commande "_s + QString::number(c), [] {});
    form.resize(1100, 1000);
    widgets::installWindowFitting(qApp);
    test::FormHarness h(&form);
    h.show();

    const QRect available = screen->availableGeometry();
    QVERIFY2(available.contains(form.frameGeometry()), qPrintable(u"%1,%2 %3x%4"_s.arg(form.frameGeometry().x())
                                                                      .arg(form.frameGeometry().y())
                                                                      .arg(form.frameGeometry().width())
                                                                      .arg(form.frameGeometry().height())));
    // Every command of the bar is in the window, on the list and on a tall tab.
    const auto commandsInReach = [&] {
        for (QToolButton* b : form.findChild<QWidget*>(u"CommandBar"_s)->findChildren<QToolButton*>()) {
            const QRect r(b->mapTo(&form, QPoint(0, 0)), b->size());
            if (!form.rect().contains(r))
                return false;
        }
        return true;
    };
    QVERIFY(commandsInReach());
    form.showRecordPage();
    form.recordTabs()->setCurrentIndex(12);
    QVERIFY(commandsInReach());
    // The tab's editors scroll inside it instead.
    auto* scroll = qobject_cast<QScrollArea*>(form.recordTabs()->currentWidget());
    QVERIFY(scroll);
    QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
    h.screenshot(u"widgets-windowfit-1280x800"_s);
}

// The screen of a small laptop, for every window of this test.
int main(int argc, char** argv)
{
    return tulm::test::runOnScreen<TestWindowFit>(argc, argv, 1280, 800);
}

#include "tst_windowfit.moc"
