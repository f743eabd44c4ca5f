/*
 * Builds a scrollable column of collapsible groups, each a header button followed by a body widget
 * that holds item buttons. The list of groups links each name to its header, body and layout, and
 * the other methods find their target through it, so a group must be added before its items.
 * Clicks are turned into signals carrying object names. Colours come from one style sheet on the
 * bar, whose selectors match the properties set when headers, bodies and items are created.
 */
#include "widgets/NavigationBar.h"

#include "widgets/Skins.h"

#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tulm::widgets {

NavigationBar::NavigationBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("navigationBar"));
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent; setWidget below hands it to the scroll area, which then owns it.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("navigationContent"));
    content->setAttribute(Qt::WA_StyledBackground);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(1);
    // This stretch stays last in the column and takes the spare height, keeping the groups packed
    // at the top.
    m_column->addStretch(1);
    scroll->setWidget(content);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    setColorScheme(Skins::current());
}

QSize NavigationBar::sizeHint() const { return {DefaultWidth, QWidget::sizeHint().height()}; }

// Group names should be unique: look-ups by name stop at the first match, so a second group of the
// same name could not be reached through them.
void NavigationBar::addGroup(const QString& name, const QString& caption, bool expanded)
{
    auto* header = new QToolButton;
    header->setObjectName(name);
    header->setText(caption);
    header->setProperty("navigationHeader", true);
    header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header->setMinimumHeight(26);

    auto* body = new QWidget;
    body->setObjectName(name + QStringLiteral("_items"));
    body->setAttribute(Qt::WA_StyledBackground);
    body->setProperty("navigationBody", true);
    auto* items = new QVBoxLayout(body);
    items->setContentsMargins(4, 3, 4, 3);
    items->setSpacing(0);

    // With only the stretch present, count is 1: the header goes to 0 and the body to 1, pushing
    // the stretch to 2. The next group then starts at 2.
    const int at = m_column->count() - 1; // before the closing stretch
    m_column->insertWidget(at, header);
    m_column->insertWidget(at + 1, body);
    // Must come before setGroupExpanded, which finds the group by name in this list and does
    // nothing if it is absent.
    m_groups.append({name, header, body, items});
    setGroupExpanded(name, expanded);

    // The state changes before the signal goes out, so a slot that calls isGroupExpanded reads the
    // new state.
    connect(header, &QToolButton::clicked, this, [this, name] {
        setGroupExpanded(name, !isGroupExpanded(name));
        Q_EMIT groupHeaderClicked(name);
    });
}

QToolButton* NavigationBar::addItem(const QString& groupName, const QString& objectName, const QString& caption,
                                    const QIcon& icon)
{
    const Group* g = group(groupName);
    if (!g)
        return nullptr;
    // The body is the direct parent, which item() relies on when it searches direct children only.
    auto* b = new QToolButton(g->body);
    b->setObjectName(objectName);
    b->setText(caption);
    b->setIcon(icon);
    b->setIconSize(QSize(24, 24));
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setProperty("navigationItem", true);
    g->items->addWidget(b);
    connect(b, &QToolButton::clicked, this, [this, objectName] { Q_EMIT itemClicked(objectName); });
    return b;
}

// The pointer refers to an element of m_groups, so it must not be kept across a later addGroup,
// which may move the elements.
const NavigationBar::Group* NavigationBar::group(const QString& name) const
{
    for (const Group& g : m_groups) {
        if (g.name == name)
            return &g;
    }
    return nullptr;
}

// Groups are searched in the order they were added; if two items share an object name, the one in
// the earlier group is returned.
QToolButton* NavigationBar::item(const QString& objectName) const
{
    for (const Group& g : m_groups) {
        if (auto* b = g.body->findChild<QToolButton*>(objectName, Qt::FindDirectChildrenOnly))
            return b;
    }
    return nullptr;
}

QStringList NavigationBar::itemNames(const QString& groupName) const
{
    QStringList out;
    if (const Group* g = group(groupName)) {
        // Walks the layout rather than the child list, so the names come in display order; layout
        // entries that hold no widget are skipped.
        for (int i = 0; i < g->items->count(); ++i) {
            if (QWidget* w = g->items->itemAt(i)->widget())
                out << w->objectName();
        }
    }
    return out;
}

QToolButton* NavigationBar::groupHeader(const QString& name) const
{
    const Group* g = group(name);
    return g ? g->header : nullptr;
}

void NavigationBar::setGroupExpanded(const QString& name, bool expanded)
{
    if (const Group* g = group(name)) {
        g->body->setVisible(expanded);
        g->header->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    }
}

bool NavigationBar::isGroupExpanded(const QString& name) const
{
    const Group* g = group(name);
    // isVisibleTo: the answer must not depend on the bar itself being shown.
    return g && g->body->isVisibleTo(const_cast<NavigationBar*>(this));
}

void NavigationBar::setColorScheme(const QString& name)
{
    const SkinColours k = Skins::colours(name);
    // A dark highlight is lightened more, so that hovering stays distinct from it: lightness 100
    // uses factor 160, lightness 200 uses 140.
    const QColor hover = k.highlight.lighter(k.highlight.lightness() < 128 ? 160 : 140);
    // The markers are filled by position from the single arg call, so the order of its arguments
    // must follow the numbers: %1 is the band colour behind content and bodies, %8 the highlight
    // used for both the hover border and the pressed background. Calling this again replaces the
    // whole sheet.
    setStyleSheet(QStringLiteral(
        "#navigationContent { background: %1; }"
        "QToolButton[navigationHeader=\"true\"] { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %2, stop:1 %3);"
        "  color: %4; font-weight: bold; text-align: left; border: 1px solid %5; padding: 3px 6px; }"
        "QWidget[navigationBody=\"true\"] { background: %1; }"
        "QToolButton[navigationItem=\"true\"] { color: %6; border: 1px solid transparent; border-radius: 2px;"
        "  padding: 2px 4px; text-align: left; }"
        "QToolButton[navigationItem=\"true\"]:hover { background: %7; border-color: %8; }"
        "QToolButton[navigationItem=\"true\"]:pressed { background: %8; }")
        .arg(k.band.name(), k.header.lighter(108).name(), k.header.name(), k.headerText.name(),
             k.header.darker(125).name(), k.windowText.name(), hover.name(), k.highlight.name()));
}

} // namespace tulm::widgets
