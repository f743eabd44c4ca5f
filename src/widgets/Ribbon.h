#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QFrame;
class QHBoxLayout;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace tulm::widgets {

class Ribbon;

// One page of the ribbon: large command buttons in a row, split into groups
// by separators.
class RibbonPage : public QWidget {
    Q_OBJECT
public:
    // A large button (picture above the caption). The hint is its tool tip.
    QToolButton* addButton(const QString& objectName, const QString& caption, const QString& hint,
                           const QIcon& icon = {});
    // A rule between two groups of buttons.
    QFrame* addSeparator();
    // Any other widget (a gallery, a chooser). A QToolButton added here gets
    // the large look and counts as one of the ribbon's buttons: found by
    // name, included in the state snapshot.
    void addWidget(QWidget* widget);

    Ribbon* ribbon() const { return m_ribbon; }

private:
    friend class Ribbon;
    RibbonPage(Ribbon* ribbon, QWidget* parent);

    Ribbon* m_ribbon;
    QHBoxLayout* m_row;
};

// The command ribbon of a main window: a tab strip over pages of large
// buttons. Buttons are found by object name, which is how rights reach them.
class Ribbon : public QWidget {
    Q_OBJECT
public:
    static constexpr int LargeIconSize = 32;

    explicit Ribbon(QWidget* parent = nullptr);

    // A new tab at the end; the page carries the object name.
    RibbonPage* addTab(const QString& objectName, const QString& caption);
    RibbonPage* page(const QString& objectName) const;
    QStringList tabNames() const;

    // A hidden tab keeps its page and buttons; when it was the current tab,
    // the next visible one becomes current.
    void setTabVisible(const QString& objectName, bool visible);
    bool isTabVisible(const QString& objectName) const;
    void setCurrentTab(const QString& objectName);
    QString currentTab() const;

    // The large buttons of every page, in the order they were added.
    QToolButton* button(const QString& objectName) const; // nullptr when absent
    QList<QToolButton*> buttons() const;

    // The enabled state each button has by design: the owner takes the
    // snapshot once its buttons are built; the rights logic restores it
    // before applying a user's tasks. Buttons added after the snapshot are
    // left alone by restore.
    void snapshotInitialStates();
    void restoreInitialStates();

    // Collapsed: the tab strip only. Clicking a tab header (or the toggle at
    // the right of the strip) expands the pages again.
    void setCollapsed(bool collapsed);
    bool isCollapsed() const { return m_collapsed; }
    QToolButton* collapseButton() const { return m_toggle; }
    QTabBar* tabBar() const { return m_tabs; }

    // Paints the strip, the pages and the buttons with the colours of a
    // skin (an unknown name gives the default skin's colours).
    void setColorScheme(const QString& name);
    QString colorScheme() const { return m_scheme; }

Q_SIGNALS:
    // A large button was clicked (disabled buttons never emit).
    void triggered(const QString& objectName);
    void collapsedChanged(bool collapsed);

private:
    friend class RibbonPage;
    void registerButton(QToolButton* button);
    int indexOf(const QString& objectName) const;

    QTabBar* m_tabs;
    QStackedWidget* m_pages;
    QToolButton* m_toggle;
    QList<RibbonPage*> m_pageList;
    QList<QPointer<QToolButton>> m_buttons;
    QHash<QString, bool> m_initial;
    bool m_collapsed = false;
    QString m_scheme;
};

} // namespace tulm::widgets
