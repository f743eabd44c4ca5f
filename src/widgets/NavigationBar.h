#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>

class QToolButton;
class QVBoxLayout;

namespace tulm::widgets {

// The navigation bar of a main window's left dock: groups under a header
// that expands or collapses them, each holding a column of items. Items and
// headers carry their object names, so rights and tests find them.
class NavigationBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int DefaultWidth = 281;

    explicit NavigationBar(QWidget* parent = nullptr);

    // A group at the end; its header button is named after the group.
    void addGroup(const QString& name, const QString& caption, bool expanded = true);
    // An item at the end of a group (nullptr when the group does not exist).
    QToolButton* addItem(const QString& groupName, const QString& objectName, const QString& caption,
                         const QIcon& icon = {});

    QToolButton* item(const QString& objectName) const;  // nullptr when absent
    QStringList itemNames(const QString& groupName) const;
    QToolButton* groupHeader(const QString& name) const; // nullptr when absent

    void setGroupExpanded(const QString& name, bool expanded);
    bool isGroupExpanded(const QString& name) const;

    // Headers and items in the colours of a skin.
    void setColorScheme(const QString& name);

    QSize sizeHint() const override;

Q_SIGNALS:
    void itemClicked(const QString& objectName);
    // A header was clicked; the group has already been expanded or collapsed.
    void groupHeaderClicked(const QString& groupName);

private:
    struct Group {
        QString name;
        QToolButton* header;
        QWidget* body;
        QVBoxLayout* items;
    };
    const Group* group(const QString& name) const;

    QVBoxLayout* m_column;
    QList<Group> m_groups;
};

} // namespace tulm::widgets
