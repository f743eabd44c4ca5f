// Skins: named palettes over the Fusion style, and the skin chooser.
#include "support/TestDatabase.h"
#include "widgets/Skins.h"

#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QtTest>

#include <cmath>

using namespace tulm::widgets;

namespace {

// WCAG contrast ratio of two colours.
double contrast(const QColor& a, const QColor& b)
{
    // Relative luminance, from 0 for black to 1 for white. Each channel is made linear before it
    // is weighted, and the three weights add up to 1.
    const auto lum = [](const QColor& c) {
        const auto ch = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
    };
    const double x = lum(a), y = lum(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. Equal colours
    // give 1, black on white gives 1.05 / 0.05 = 21.
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

} // namespace

// The skin belongs to the whole application and outlasts a test, so the tests that depend on the
// current one apply their own first.
class TestSkins : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Pairs the name asked for with the name that must come into force. Case is ignored, and an
    // unknown or empty name ends at the default skin.
    void apply_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("applied");
        QTest::newRow("default") << QStringLiteral("iMaginary") << QStringLiteral("iMaginary");
        QTest::newRow("another") << QStringLiteral("Black") << QStringLiteral("Black");
        QTest::newRow("case differs") << QStringLiteral("money twins") << QStringLiteral("Money Twins");
        QTest::newRow("unknown falls back") << QStringLiteral("DevExpress Dark Style") << QStringLiteral("iMaginary");
        QTest::newRow("empty falls back") << QString() << QStringLiteral("iMaginary");
    }

    void apply()
    {
        QFETCH(QString, asked);
        QFETCH(QString, applied);
        // Start from another skin so that a fallback really changes the palette.
        Skins::apply(*qApp, QStringLiteral("Coffee"));
        // apply returns the name really used, in its listed spelling, so a caller can notice a
        // fallback.
        QCOMPARE(Skins::apply(*qApp, asked), applied);
        QCOMPARE(Skins::current(), applied);
        QCOMPARE(QApplication::palette().color(QPalette::Window), Skins::colours(applied).window);
        QCOMPARE(QApplication::palette().color(QPalette::Highlight), Skins::colours(applied).highlight);
        // Fusion, under the style sheet that draws read-only editors on the
        // form's colour.
        QCOMPARE(qApp->styleSheet(), Skins::styleSheet(applied));
        QVERIFY(qApp->styleSheet().contains(Skins::colours(applied).window.name()));
        // A style sheet wraps the application's style, so its class does not tell what lies
        // beneath. The scroll bar extent and the standard palette are compared with a fresh Fusion
        // style instead. The factory hands over ownership, hence the unique_ptr.
        std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        QCOMPARE(qApp->style()->pixelMetric(QStyle::PM_ScrollBarExtent), fusion->pixelMetric(QStyle::PM_ScrollBarExtent));
        QCOMPARE(qApp->style()->standardPalette(), fusion->standardPalette());
    }

    void names()
    {
        const QStringList all = Skins::names();
        QCOMPARE(Skins::defaultName(), QStringLiteral("iMaginary"));
        QCOMPARE(all.first(), Skins::defaultName());
        QVERIFY(all.size() >= 10);
        // A set drops duplicates: two skins sharing a window colour would leave it smaller than
        // the list of names.
        QSet<QRgb> windows;
        for (const QString& n : all) {
            QCOMPARE(Skins::find(n.toUpper()), n);
            windows.insert(Skins::colours(n).window.rgb());
        }
        QCOMPARE(windows.size(), all.size()); // each skin looks different
        // Unlike apply, find has no fallback and answers an unknown name with an empty string.
        QCOMPARE(Skins::find(QStringLiteral("Nope")), QString());
    }

    // Every skin stays readable: text on each surface it is drawn on.
    void readable_data()
    {
        QTest::addColumn<QString>("skin");
        // One row per skin, so a failure names the skin and the others are still checked.
        for (const QString& n : Skins::names())
            QTest::newRow(qPrintable(n)) << n;
    }

    void readable()
    {
        QFETCH(QString, skin);
        const SkinColours k = Skins::colours(skin);
        QVERIFY2(contrast(k.windowText, k.window) >= 4.5, "form text");
        QVERIFY2(contrast(k.text, k.base) >= 4.5, "editor text");
        QVERIFY2(contrast(k.windowText, k.band) >= 4.5, "ribbon and navigation items");
        QVERIFY2(contrast(k.headerText, k.header) >= 4.5, "tabs and group headers");
        // Selected text is held to a lower limit than the other pairs, 3.0 instead of 4.5.
        QVERIFY2(contrast(k.highlightedText, k.highlight) >= 3.0, "selection");
        const QPalette p = Skins::palette(skin);
        // Both ratios use the same background, so the comparison is about the text colour alone.
        // Disabled text has to be weaker than normal text but has no minimum of its own.
        QVERIFY2(contrast(p.color(QPalette::Disabled, QPalette::WindowText), k.window)
                     < contrast(k.windowText, k.window),
                 "disabled text fades");
    }

    void galleryChoosesASkin()
    {
        // Starts from a skin other than the one chosen below, so the last check can tell whether
        // the chooser applied anything.
        Skins::apply(*qApp, QStringLiteral("Seven"));
        SkinGallery gallery;
        QCOMPARE(gallery.text(), QStringLiteral("New Skin Chooser"));
        QMenu* menu = gallery.menu();
        QVERIFY(menu);
        QStringList listed;
        for (QAction* a : menu->actions())
            listed << a->text();
        QCOMPARE(listed, Skins::names());

        // Opening the menu ticks the skin in use.
        Q_EMIT menu->aboutToShow();
        // The signal was emitted by hand, so the menu need not pop up. The actions carry the
        // skin's name as object name, which is how they are found here.
        QAction* seven = menu->findChild<QAction*>(QStringLiteral("Seven"));
        QVERIFY(seven && seven->isChecked());

        QSignalSpy spy(&gallery, &SkinGallery::skinChosen);
        menu->findChild<QAction*>(QStringLiteral("Coffee"))->trigger();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("Coffee"));
        QCOMPARE(Skins::current(), QStringLiteral("Seven")); // the owner applies it, not the chooser

        // The menu was never shown, so it is given its proper size before it is drawn into the
        // picture.
        menu->adjustSize();
        QVERIFY(menu->grab().save(tulm::test::screenshotFolder() + QStringLiteral("/widgets-skins.png")));
    }
};

QTEST_MAIN(TestSkins)
#include "tst_skins.moc"
