// The ribbon and the navigation bar of a main window.
#include "support/TestDatabase.h"
#include "widgets/NavigationBar.h"
#include "widgets/Ribbon.h"
#include "widgets/Skins.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace tulm::widgets;

namespace {

// Drives a Ribbon and a NavigationBar with simulated clicks and direct calls, then checks their
// getters, signals, geometry and painted pixels. The ribbon tests build a fresh Fixture each, so a
// button disabled or a tab hidden in one test does not reach the next. Buttons, tabs, groups and
// items are addressed by string names, and the signals carry those same names back. Where a test
// asks whether a button is visible, it shows the widget first, because a child of a window that
// was not shown is never visible. The last test puts both widgets in one window and saves two
// pictures of it.
QIcon standard(QStyle::StandardPixmap which) { return qApp->style()->standardIcon(which); }

// A ribbon shaped like the main window's: two groups on the first tab, a
// skin chooser on the second, an administration tab.
struct Fixture {
    Ribbon ribbon;
    Fixture()
    {
        RibbonPage* gestion = ribbon.addTab(QStringLiteral("Gestion"), QStringLiteral("Gestion"));
        gestion->addButton(QStringLiteral("B_Client"), QStringLiteral("Client"), QStringLiteral("Client"),
                           standard(QStyle::SP_DirHomeIcon));
        gestion->addButton(QStringLiteral("B_Avocat"), QStringLiteral("Avocat"), QStringLiteral("Avocat"),
                           standard(QStyle::SP_FileDialogContentsView));
        // Stands between B_Avocat and B_Sauvgarder; separatorSplitsGroups measures against these
        // two neighbours.
        gestion->addSeparator();
        // The last two strings differ by a leading space, which lets the first test tell the one
        // that became the button's text from the one that became its tooltip.
        gestion->addButton(QStringLiteral("B_Sauvgarder"), QStringLiteral("Sauvgarder"), QStringLiteral(" Sauvgarder"),
                           standard(QStyle::SP_DialogSaveButton));
        RibbonPage* affichage = ribbon.addTab(QStringLiteral("Affichage"), QStringLiteral("Affichage"));
        auto* gallery = new SkinGallery;
        // The gallery does not come from addButton, so its object name has to be set here for
        // ribbon.button to find it.
        gallery->setObjectName(QStringLiteral("B_Affichage"));
        affichage->addWidget(gallery);
        RibbonPage* admin = ribbon.addTab(QStringLiteral("Administratur"), QStringLiteral("Administratur"));
        admin->addButton(QStringLiteral("B_Tache"), QStringLiteral(" Tache  "), QStringLiteral(" Tache  "),
                         standard(QStyle::SP_FileDialogListView));
        // Gives the fixture one button whose starting state differs from the others, which the
        // click test and the restore test both rely on.
        ribbon.button(QStringLiteral("B_Avocat"))->setEnabled(false); // disabled by design
    }
    // An unknown name gives nullptr, so a test that uses the result without a check crashes on a
    // mistyped name.
    QToolButton* b(const char* name) { return ribbon.button(QLatin1String(name)); }
};

// Keeps the order of the list, so comparing the result checks the order of the buttons as well as
// their presence.
QStringList names(const QList<QToolButton*>& buttons)
{
    QStringList out;
    for (const QToolButton* b : buttons)
        out << b->objectName();
    return out;
}

} // namespace

// Qt Test finds the tests through the meta-object, as private slots; a plain method would not be
// run.
class TestRibbon : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void buttonsFoundByNameAndClicked()
    {
        Fixture f;
        // The expected order is tab by tab, and within a tab the order of adding. The separator
        // does not appear, while the gallery added as a widget does.
        QCOMPARE(names(f.ribbon.buttons()),
                 QStringList({"B_Client", "B_Avocat", "B_Sauvgarder", "B_Affichage", "B_Tache"}));
        QToolButton* save = f.b("B_Sauvgarder");
        QVERIFY(save);
        QCOMPARE(save->text(), QStringLiteral("Sauvgarder"));
        QCOMPARE(save->toolTip(), QStringLiteral(" Sauvgarder"));
        QCOMPARE(save->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        QVERIFY(save->autoRaise());
        QCOMPARE(f.b("B_Affichage")->toolButtonStyle(), Qt::ToolButtonTextUnderIcon); // added as a widget
        QCOMPARE(f.b("Nothing"), nullptr);

        f.ribbon.show();
        // The spy starts before both clicks, so the count of 1 shows that the enabled button
        // reported and the disabled one did not.
        QSignalSpy spy(&f.ribbon, &Ribbon::triggered);
        QTest::mouseClick(f.b("B_Client"), Qt::LeftButton);
        QTest::mouseClick(f.b("B_Avocat"), Qt::LeftButton); // disabled: no command
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("B_Client"));
    }

    // The rights logic returns every button to its design state before it
    // applies a user's tasks.
    void initialStatesRestored()
    {
        Fixture f;
        // Taken before B_Late exists: the snapshot holds B_Avocat as disabled and the fixture's
        // other buttons as enabled.
        f.ribbon.snapshotInitialStates();
        auto* late = f.ribbon.page(QStringLiteral("Gestion"))
                         ->addButton(QStringLiteral("B_Late"), QStringLiteral("Late"), QStringLiteral("Late"));
        // Disabled here so that the loop below turns it on. It must still be on after the restore,
        // which shows that a button outside the snapshot is not touched.
        late->setEnabled(false);
        // Inverts every button, so each one in the snapshot is wrong before the restore. B_Client
        // goes from enabled to disabled and back, B_Avocat from disabled to enabled and back.
        for (QToolButton* b : f.ribbon.buttons())
            b->setEnabled(!b->isEnabled());

        f.ribbon.restoreInitialStates();
        QVERIFY(f.b("B_Client")->isEnabled());
        QVERIFY(!f.b("B_Avocat")->isEnabled());
        QVERIFY(f.b("B_Affichage")->isEnabled());
        QVERIFY(f.b("B_Tache")->isEnabled());
        QVERIFY(late->isEnabled()); // not in the snapshot: left as it is
    }

    void separatorSplitsGroups()
    {
        Fixture f;
        f.ribbon.resize(700, 120);
        f.ribbon.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.ribbon));
        // The search also returns classes derived from QFrame, such as labels, so the loop picks
        // the separator by its vertical line shape. If several matched, the last would be kept.
        const QList<QFrame*> rules = f.ribbon.page(QStringLiteral("Gestion"))->findChildren<QFrame*>();
        QFrame* rule = nullptr;
        for (QFrame* r : rules) {
            if (r->frameShape() == QFrame::VLine)
                rule = r;
        }
        QVERIFY(rule);
        QVERIFY(rule->isVisible());
        // geometry() is in the coordinates of the parent widget, so these comparisons have a
        // meaning as long as the buttons and the line share one parent.
        QVERIFY(f.b("B_Avocat")->geometry().right() < rule->geometry().left());
        QVERIFY(rule->geometry().right() < f.b("B_Sauvgarder")->geometry().left());
    }

    void collapseAndExpand()
    {
        Fixture f;
        f.ribbon.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.ribbon));
        QSignalSpy spy(&f.ribbon, &Ribbon::collapsedChanged);
        // Measured before collapsing, as the reference height. The collapsed hint must be more
        // than 30 pixels lower, so a token change would not pass.
        const int expanded = f.ribbon.sizeHint().height();
        QVERIFY(f.b("B_Client")->isVisible());

        f.ribbon.setCollapsed(true);
        QVERIFY(!f.b("B_Client")->isVisible());
        QVERIFY(f.ribbon.sizeHint().height() < expanded - 30);
        QVERIFY(f.ribbon.tabBar()->isVisible());

        // A click on a tab header opens its page.
        QTabBar* tabs = f.ribbon.tabBar();
        // Tab 1 is Affichage, the second one added. The rectangle is in the tab bar's own
        // coordinates, which is what mouseClick expects for this widget.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        QVERIFY(!f.ribbon.isCollapsed());
        QCOMPARE(f.ribbon.currentTab(), QStringLiteral("Affichage"));
        QVERIFY(f.b("B_Affichage")->isVisible());

        // The toggle collapses and expands.
        QTest::mouseClick(f.ribbon.collapseButton(), Qt::LeftButton);
        QVERIFY(f.ribbon.isCollapsed());
        QTest::mouseClick(f.ribbon.collapseButton(), Qt::LeftButton);
        QVERIFY(!f.ribbon.isCollapsed());
        // One signal for each change of state: setCollapsed, the click on the tab header, and the
        // two clicks on the toggle.
        QCOMPARE(spy.count(), 4);
    }

    void hiddenTab()
    {
        Fixture f;
        f.ribbon.show();
        f.ribbon.setCurrentTab(QStringLiteral("Administratur"));
        QCOMPARE(f.ribbon.currentTab(), QStringLiteral("Administratur"));

        // Hides the tab while it is the current one, so the ribbon has to move to another tab by
        // itself.
        f.ribbon.setTabVisible(QStringLiteral("Administratur"), false);
        QVERIFY(!f.ribbon.isTabVisible(QStringLiteral("Administratur")));
        QVERIFY(f.ribbon.currentTab() != QStringLiteral("Administratur"));
        QVERIFY(!f.b("B_Tache")->isVisible());
        QCOMPARE(f.ribbon.tabNames().size(), 3); // still there, and its button with it
        QVERIFY(f.b("B_Tache"));
        f.ribbon.setCurrentTab(QStringLiteral("Administratur")); // a hidden tab cannot be chosen
        QVERIFY(f.ribbon.currentTab() != QStringLiteral("Administratur"));

        // Showing the tab again makes it selectable; the test still selects it explicitly before
        // it expects its button to be visible.
        f.ribbon.setTabVisible(QStringLiteral("Administratur"), true);
        f.ribbon.setCurrentTab(QStringLiteral("Administratur"));
        QVERIFY(f.b("B_Tache")->isVisible());
    }

    void colourSchemeRepaints()
    {
        Fixture f;
        f.ribbon.resize(600, 110);
        f.ribbon.setColorScheme(QStringLiteral("iMaginary"));
        // The ribbon is never shown: grab() renders a hidden widget too. The sampled point is x =
        // 600 - 40 = 560, y = 3, in the strip beside the tabs, and it must match the header colour
        // exactly, so nothing may be drawn over it.
        const QColor before = f.ribbon.grab().toImage().pixelColor(f.ribbon.width() - 40, 3);
        f.ribbon.setColorScheme(QStringLiteral("Black"));
        QCOMPARE(f.ribbon.colorScheme(), QStringLiteral("Black"));
        const QColor after = f.ribbon.grab().toImage().pixelColor(f.ribbon.width() - 40, 3);
        QCOMPARE(before, Skins::colours(QStringLiteral("iMaginary")).header);
        QCOMPARE(after, Skins::colours(QStringLiteral("Black")).header);
    }

    void navigationItemsAndHeaders()
    {
        NavigationBar bar;
        // The last argument is the starting state: this group opens expanded, Quitter collapsed.
        bar.addGroup(QStringLiteral("Clients2"), QStringLiteral("Clients"), true);
        bar.addItem(QStringLiteral("Clients2"), QStringLiteral("Clients3"), QStringLiteral("Clients"));
        bar.addItem(QStringLiteral("Clients2"), QStringLiteral("RDV3"), QStringLiteral("RDV"));
        bar.addGroup(QStringLiteral("Quitter"), QStringLiteral("Quitter"), false);
        // An item for an unknown group is refused with nullptr, and no group is created for it.
        QCOMPARE(bar.addItem(QStringLiteral("Nowhere"), QStringLiteral("X"), QStringLiteral("X")), nullptr);
        QCOMPARE(bar.itemNames(QStringLiteral("Clients2")), QStringList({"Clients3", "RDV3"}));
        QCOMPARE(bar.sizeHint().width(), NavigationBar::DefaultWidth);
        QVERIFY(bar.isGroupExpanded(QStringLiteral("Clients2")));
        QVERIFY(!bar.isGroupExpanded(QStringLiteral("Quitter")));
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));

        QSignalSpy items(&bar, &NavigationBar::itemClicked);
        QSignalSpy headers(&bar, &NavigationBar::groupHeaderClicked);
        QTest::mouseClick(bar.item(QStringLiteral("RDV3")), Qt::LeftButton);
        QCOMPARE(items.count(), 1);
        QCOMPARE(items.at(0).at(0).toString(), QStringLiteral("RDV3"));

        // This group has no items, yet a click on its header is reported like that of a filled
        // one.
        QTest::mouseClick(bar.groupHeader(QStringLiteral("Quitter")), Qt::LeftButton);
        QCOMPARE(headers.count(), 1);
        QCOMPARE(headers.at(0).at(0).toString(), QStringLiteral("Quitter"));

        // The group starts expanded, so this click folds it and hides its items, and the next one
        // unfolds it. Both also emit groupHeaderClicked.
        QTest::mouseClick(bar.groupHeader(QStringLiteral("Clients2")), Qt::LeftButton);
        QVERIFY(!bar.isGroupExpanded(QStringLiteral("Clients2")));
        QVERIFY(!bar.item(QStringLiteral("Clients3"))->isVisible());
        QCOMPARE(headers.count(), 2);
        QTest::mouseClick(bar.groupHeader(QStringLiteral("Clients2")), Qt::LeftButton);
        QVERIFY(bar.item(QStringLiteral("Clients3"))->isVisible());
        QCOMPARE(items.count(), 1); // headers never count as items
    }

    // The picture of a main window's frame, to look at.
    void screenshot()
    {
        QWidget window;
        Fixture f; // destroyed first: the ribbon leaves the window before it goes
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // The layout makes the window the ribbon's parent, and a parent deletes its remaining
        // children. The ribbon is a member of f and not on the heap, hence the order of the two
        // declarations above.
        column->addWidget(&f.ribbon);
        auto* row = new QHBoxLayout;
        auto* bar = new NavigationBar;
        bar->addGroup(QStringLiteral("Clients2"), QStringLiteral("Clients"), true);
        const QList<std::pair<const char*, const char*>> items{
            {"Clients3", "Clients"}, {"Rappel3", "Rappel"}, {"B_Liste_Debiteur3", "Liste des Debiteurs"},
            {"Avocats3", "Avocats"}, {"RDV3", "RDV"}, {"B1_Retard_Paiement", "Retard de Paiement"}};
        // Cycles through three consecutive standard icons: the six items get offsets 0, 1, 2, 0,
        // 1, 2.
        int n = 0;
        for (const auto& [name, caption] : items)
            bar->addItem(QStringLiteral("Clients2"), QLatin1String(name), QLatin1String(caption),
                         standard(QStyle::StandardPixmap(QStyle::SP_DirIcon + n++ % 3)));
        bar->addGroup(QStringLiteral("Quitter"), QStringLiteral("Quitter"), false);
        row->addWidget(bar);
        // The empty label has the stretch factor, so it takes the spare width beside the bar.
        row->addWidget(new QLabel, 1);
        // Until now the row had no parent; here the bar and the label become children of the
        // window, which deletes them.
        column->addLayout(row, 1);
        window.resize(760, 420);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.grab().save(tulm::test::screenshotFolder() + QStringLiteral("/widgets-ribbon.png")));
        // The ribbon and the bar are switched one by one, both before the second picture.
        f.ribbon.setColorScheme(QStringLiteral("Black"));
        bar->setColorScheme(QStringLiteral("Black"));
        QVERIFY(window.grab().save(tulm::test::screenshotFolder() + QStringLiteral("/widgets-ribbon-black.png")));
    }
};

// Creates the QApplication that standard() needs for its icons, then runs the slots in the order
// of their declaration.
QTEST_MAIN(TestRibbon)
#include "tst_ribbon.moc"
