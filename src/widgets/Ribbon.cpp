/*
 * Builds a tab strip over a stack of pages and sends the clicks of their large buttons out as one
 * triggered signal carrying the button's object name. Tabs, stacked pages and m_pageList run in
 * parallel, so an index found by name serves the three. Tab changes go through the tab bar, whose
 * currentChanged moves the stack. A page hands its tool buttons to registerButton, and the
 * resulting list serves both lookup by name and the saving and restoring of enabled states.
 */
#include "widgets/Ribbon.h"

#include "widgets/Skins.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tulm::widgets {

RibbonPage::RibbonPage(Ribbon* ribbon, QWidget* parent)
    : QWidget(parent), m_ribbon(ribbon), m_row(new QHBoxLayout(this))
{
    m_row->setContentsMargins(4, 3, 4, 3);
    m_row->setSpacing(2);
    // The stretch stays the last item of the row: widgets and separators go in just before it,
    // which keeps them packed to the left.
    m_row->addStretch(1);
}

QToolButton* RibbonPage::addButton(const QString& objectName, const QString& caption, const QString& hint,
                                   const QIcon& icon)
{
    auto* b = new QToolButton(this);
    // Must come before addWidget, because registerButton copies the name for the triggered signal
    // at that moment.
    b->setObjectName(objectName);
    b->setText(caption);
    b->setToolTip(hint);
    b->setStatusTip(hint);
    b->setIcon(icon);
    addWidget(b);
    return b;
}

QFrame* RibbonPage::addSeparator()
{
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::VLine);
    rule->setFrameShadow(QFrame::Plain); // drawn in the scheme's colour
    rule->setProperty("ribbonSeparator", true);
    // With just the stretch in the row, count() is 1 and the rule goes to index 0; after two
    // buttons it is 3 and the rule goes to index 2, behind them.
    m_row->insertWidget(m_row->count() - 1, rule);
    return rule;
}

void RibbonPage::addWidget(QWidget* widget)
{
    widget->setParent(this);
    if (auto* b = qobject_cast<QToolButton*>(widget)) {
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        b->setIconSize(QSize(Ribbon::LargeIconSize, Ribbon::LargeIconSize));
        b->setMinimumWidth(56);
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        // The style sheet built in setColorScheme selects large buttons by this property; without
        // it a button gets none of their colours.
        b->setProperty("ribbonLarge", true);
        m_ribbon->registerButton(b);
    }
    m_row->insertWidget(m_row->count() - 1, widget); // before the closing stretch
}

// The child widgets start without a parent; adding them to the layouts gives them one, and with it
// an owner.
Ribbon::Ribbon(QWidget* parent)
    : QWidget(parent), m_tabs(new QTabBar), m_pages(new QStackedWidget), m_toggle(new QToolButton)
{
    setObjectName(QStringLiteral("ribbon"));
    auto* strip = new QWidget;
    strip->setObjectName(QStringLiteral("ribbonStrip"));
    strip->setAttribute(Qt::WA_StyledBackground);
    auto* stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(4, 2, 4, 0);
    stripRow->setSpacing(0);
    m_tabs->setObjectName(QStringLiteral("ribbonTabs"));
    // The line under the tabs is the top border of #ribbonPages in the style sheet, so the bar
    // draws none itself.
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    m_tabs->setUsesScrollButtons(true);
    stripRow->addWidget(m_tabs);
    stripRow->addStretch(1);
    m_toggle->setObjectName(QStringLiteral("ribbonCollapse"));
    m_toggle->setAutoRaise(true);
    m_toggle->setArrowType(Qt::UpArrow);
    stripRow->addWidget(m_toggle);

    m_pages->setObjectName(QStringLiteral("ribbonPages"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(strip);
    column->addWidget(m_pages);
    // Maximum keeps the ribbon from growing past its size hint, so the height freed by hiding the
    // pages can go to the rest of the window.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    connect(m_tabs, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);
    // Clicking the tab that is already current emits no currentChanged, so expanding hangs on
    // tabBarClicked. The index is -1 for a click beside the tabs, which leaves the ribbon
    // collapsed.
    connect(m_tabs, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index >= 0 && m_collapsed)
            setCollapsed(false);
    });
    connect(m_toggle, &QToolButton::clicked, this, [this] { setCollapsed(!m_collapsed); });

    // Takes the skin current at construction. A skin applied later reaches the ribbon through
    // another call to setColorScheme.
    setColorScheme(Skins::current());
}

RibbonPage* Ribbon::addTab(const QString& objectName, const QString& caption)
{
    auto* p = new RibbonPage(this, m_pages);
    p->setObjectName(objectName);
    // The page enters the stack before its tab exists: the first tab makes the bar emit
    // currentChanged(0), and index 0 then already has a page.
    m_pages->addWidget(p);
    const int index = m_tabs->addTab(caption);
    m_tabs->setTabData(index, objectName);
    m_pageList.append(p);
    return p;
}

int Ribbon::indexOf(const QString& objectName) const
{
    for (int i = 0; i < m_pageList.size(); ++i) {
        if (m_pageList.at(i)->objectName() == objectName)
            return i;
    }
    return -1;
}

RibbonPage* Ribbon::page(const QString& objectName) const
{
    const int i = indexOf(objectName);
    return i < 0 ? nullptr : m_pageList.at(i);
}

QStringList Ribbon::tabNames() const
{
    QStringList out;
    for (const RibbonPage* p : m_pageList)
        out << p->objectName();
    return out;
}

void Ribbon::setTabVisible(const QString& objectName, bool visible)
{
    const int i = indexOf(objectName);
    if (i < 0)
        return;
    m_tabs->setTabVisible(i, visible);
    // Keep the pages showing the tab the strip shows as current.
    m_pages->setCurrentIndex(m_tabs->currentIndex());
}

bool Ribbon::isTabVisible(const QString& objectName) const
{
    const int i = indexOf(objectName);
    return i >= 0 && m_tabs->isTabVisible(i);
}

void Ribbon::setCurrentTab(const QString& objectName)
{
    // Set on the bar, not the stack, so that currentChanged switches the page too. An unknown or
    // hidden tab leaves the current one in place, and a collapsed ribbon stays collapsed.
    const int i = indexOf(objectName);
    if (i >= 0 && m_tabs->isTabVisible(i))
        m_tabs->setCurrentIndex(i);
}

QString Ribbon::currentTab() const
{
    // The bar reports -1 when it has no current tab, as before the first addTab; the result is
    // then an empty string.
    const int i = m_tabs->currentIndex();
    return i < 0 ? QString() : m_pageList.at(i)->objectName();
}

void Ribbon::registerButton(QToolButton* button)
{
    m_buttons.append(button);
    // Captured by value: after a later rename button() finds the new name, while triggered still
    // carries this one.
    const QString name = button->objectName();
    connect(button, &QToolButton::clicked, this, [this, name] { Q_EMIT triggered(name); });
}

QToolButton* Ribbon::button(const QString& objectName) const
{
    // The QPointers turn null when a button is deleted, so dead entries are skipped. If two
    // buttons share a name, the one added first is returned.
    for (const auto& b : m_buttons) {
        if (b && b->objectName() == objectName)
            return b;
    }
    return nullptr;
}

QList<QToolButton*> Ribbon::buttons() const
{
    QList<QToolButton*> out;
    for (const auto& b : m_buttons) {
        if (b)
            out.append(b);
    }
    return out;
}

void Ribbon::snapshotInitialStates()
{
    m_initial.clear();
    // isEnabled() is also false below a disabled parent, so take the snapshot while the ribbon and
    // its pages are enabled. States are keyed by name: buttons need distinct names to keep
    // separate states.
    for (QToolButton* b : buttons())
        m_initial.insert(b->objectName(), b->isEnabled());
}

void Ribbon::restoreInitialStates()
{
    for (QToolButton* b : buttons()) {
        const auto it = m_initial.constFind(b->objectName());
        if (it != m_initial.constEnd())
            b->setEnabled(*it);
    }
}

void Ribbon::setCollapsed(bool collapsed)
{
    if (collapsed == m_collapsed)
        return;
    // The state is stored before the signal goes out, so a slot that asks isCollapsed() gets the
    // new value.
    m_collapsed = collapsed;
    m_pages->setVisible(!collapsed);
    m_toggle->setArrowType(collapsed ? Qt::DownArrow : Qt::UpArrow);
    Q_EMIT collapsedChanged(collapsed);
}

void Ribbon::setColorScheme(const QString& name)
{
    m_scheme = name;
    const SkinColours k = Skins::colours(name);
    const QColor edge = k.header.darker(125);
    // Darker highlights are lifted more. Black's #f0a30a has lightness (240 + 10) / 2 = 125 and
    // gets 160; Blue's #3d7bcb has 132 and gets 140.
    const QColor hover = k.highlight.lighter(k.highlight.lightness() < 128 ? 160 : 140);
    const QColor disabled = Skins::palette(name).color(QPalette::Disabled, QPalette::WindowText);
    // The separator must stand out from the band it lies on: lighter on a dark band, darker on a
    // light one.
    const QColor rule = k.band.lightness() < 128 ? k.band.lighter(170) : k.band.darker(125);
    // The arguments fill %1 to %11 by position, and several places recur in the sheet, so
    // inserting a colour in the middle means renumbering the ones after it.
    const QString css = QStringLiteral(
        "#ribbonStrip { background: %1; }"
        "#ribbonTabs::tab { background: transparent; color: %2; padding: 4px 14px; margin-top: 2px;"
        "  border: 1px solid transparent; border-bottom: none; }"
        "#ribbonTabs::tab:selected { background: %3; color: %4; border-color: %5;"
        "  border-top-left-radius: 3px; border-top-right-radius: 3px; }"
        "#ribbonTabs::tab:hover:!selected { background: %6; }"
        "#ribbonPages { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %3, stop:1 %7);"
        "  border-top: 1px solid %5; border-bottom: 1px solid %5; }"
        "QToolButton[ribbonLarge=\"true\"] { color: %4; border: 1px solid transparent; border-radius: 3px;"
        "  padding: 3px 4px; }"
        "QToolButton[ribbonLarge=\"true\"]:hover { background: %8; border-color: %9; }"
        "QToolButton[ribbonLarge=\"true\"]:pressed { background: %9; }"
        "QToolButton[ribbonLarge=\"true\"]:disabled { color: %10; }"
        "QToolButton[ribbonLarge=\"true\"]::menu-indicator { image: none; }"
        "QFrame[ribbonSeparator=\"true\"] { color: %11; margin: 4px 3px; }"
        "#ribbonCollapse { color: %2; }")
        .arg(k.header.name(), k.headerText.name(), k.band.name(), k.windowText.name(), edge.name(),
             k.header.lighter(112).name(), k.window.name(), hover.name(), k.highlight.name(), disabled.name(), rule.name());
    setStyleSheet(css);
}

} // namespace tulm::widgets
