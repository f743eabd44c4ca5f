// The report designer on the screen of an office laptop (1366×768): the
// whole window on the screen, centred, its page and panels usable.
#include "report/ReportData.h"
#include "report/ReportDesigner.h"
#include "support/ScreenSize.h"
#include "support/TestDatabase.h"
#include "widgets/WindowFit.h"

#include <QApplication>
#include <QGraphicsView>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>

using namespace tulm;
using namespace tulm::report;
using namespace Qt::StringLiterals;

class TestDesignerScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fitsTheScreen();
};

void TestDesignerScreen::fitsTheScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    QCOMPARE(screen->geometry().size(), QSize(1366, 768));
    widgets::installWindowFitting(qApp);
    QTemporaryDir dir;
    ReportDataRegistry data;
    data.add(ReportDataset::fromRows(u"B_Client"_s, {{u"Nom"_s, db::Type::Text}, {u"Ville"_s, db::Type::Text}},
                                     {{u"Benali"_s, u"Alger"_s}}));
    ReportDesigner d(ReportTemplate{}, data, dir.path());
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));

    const QRect available = screen->availableGeometry();
    const QRect frame = d.frameGeometry();
    QVERIFY2(available.contains(frame),
             qPrintable(u"%1,%2 %3x%4"_s.arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
    QVERIFY(qAbs(frame.center().x() - available.center().x()) <= 2);
    // Nothing inside asks for more than the screen holds.
    QVERIFY(d.minimumSizeHint().height() <= available.height() - 2 * widgets::ScreenMargin);
    // The page, the fields and the properties keep room to work in; the
    // toolbar stays in the window.
    auto* page = d.findChild<QGraphicsView*>(u"Page"_s);
    QVERIFY(page && page->height() >= 400 && page->width() >= 500);
    QVERIFY(d.findChild<QTreeWidget*>(u"Champs"_s)->isVisible());
    QVERIFY(d.findChild<QScrollArea*>(u"Proprietes"_s)->isVisible());
    auto* bar = d.findChild<QToolBar*>();
    QVERIFY(bar && d.rect().contains(QRect(bar->mapTo(&d, QPoint(0, 0)), bar->size())));
    QVERIFY(d.grab().save(test::screenshotFolder() + u"/report-designer-1366x768.png"_s));
}

// The screen of the laptop, for the whole test.
int main(int argc, char** argv)
{
    return tulm::test::runOnScreen<TestDesignerScreen>(argc, argv, 1366, 768);
}

#include "tst_designer_screen.moc"
