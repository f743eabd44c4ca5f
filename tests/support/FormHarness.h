#pragma once
// Drives a window the way the window tests do: shows it, clicks its
// commands and types into its fields by name, and saves screenshots.

#include "support/TestDatabase.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QWidget>

#include <functional>

namespace tulm::test {

class FormHarness {
public:
    explicit FormHarness(QWidget* form = nullptr) : m_form(form) {}

    void setForm(QWidget* form) { m_form = form; }
    QWidget* form() const { return m_form; }

    // Shows the window and waits until it is on screen and active.
    void show()
    {
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form));
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form));
    }

    // The child of that object name (nullptr when none).
    template <typename W = QWidget>
    W* child(const QString& name) const
    {
        return m_form->findChild<W*>(name);
    }

    // The command button of that object name (nullptr when none).
    QAbstractButton* command(const QString& name) const { return child<QAbstractButton>(name); }

    // Clicks a command with the mouse (a disabled one ignores the click, as
    // it does for the user).
    void click(const QString& name)
    {
        QAbstractButton* button = command(name);
        QVERIFY2(button, qPrintable(QStringLiteral("no command ") + name));
        // A button on a tab not shown cannot be clicked by the mouse.
        showTabOf(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // The editor bound to a field (its "dataField" property, compared
    // without case); the first one found when several are.
    QWidget* field(const QString& dataField) const
    {
        for (QWidget* w : m_form->findChildren<QWidget*>())
            if (w->property("dataField").toString().compare(dataField, Qt::CaseInsensitive) == 0)
                return w;
        return nullptr;
    }

    // Shows the field's tab, focuses it and types `text` at its end, or in
    // place of what it holds.
    void type(const QString& dataField, const QString& text, bool replace = false)
    {
        QWidget* w = field(dataField);
        QVERIFY2(w, qPrintable(QStringLiteral("no editor of ") + dataField));
        showTabOf(w);
        w->setFocus(Qt::OtherFocusReason);
        if (replace) {
            if (auto* line = qobject_cast<QLineEdit*>(w))
                line->clear();
            else if (auto* note = qobject_cast<QPlainTextEdit*>(w))
                note->clear();
        }
        QTest::keyClick(w, Qt::Key_End);
        QTest::keyClicks(w, text);
    }

    // Makes every tab that holds the widget current, outermost first.
    void showTabOf(QWidget* w) const
    {
        QList<std::pair<QTabWidget*, QWidget*>> tabs;
        for (QWidget* p = w; p && p != m_form; p = p->parentWidget())
            if (auto* t = qobject_cast<QTabWidget*>(p->parentWidget() ? p->parentWidget()->parentWidget() : nullptr))
                if (t->indexOf(p) >= 0)
                    tabs.prepend({t, p});
        for (const auto& [t, page] : tabs)
            t->setCurrentWidget(page);
    }

    // The caption of a tab widget's current tab.
    static QString currentTab(const QTabWidget* tabs) { return tabs->tabText(tabs->currentIndex()); }

    // Saves the window as <name>.png in the screenshot folder
    // ($TULM_SCREENSHOTS).
    void screenshot(const QString& name) const
    {
        const QString path = screenshotFolder() + u'/' + name + QStringLiteral(".png");
        QVERIFY2(m_form->grab().save(path), qPrintable(path));
    }

private:
    QWidget* m_form;
};

// The required fields of a record being added, checked in their order: with
// every one of them blank, each press of `validate` stops on the next field
// of `fields` (it has the focus, its tab shown, and the record is still
// being edited); a value blank once trimmed stops there too. Each field is
// then given `value(field)` (default "X") before the next press. Ends with
// every field filled and the record not validated yet: what one more press
// does is the caller's to check.
inline void checkRequiredInOrder(FormHarness& h, const QString& validate, const QStringList& fields,
                                 const std::function<bool()>& stillEditing,
                                 const std::function<QString(const QString&)>& value = {})
{
    for (const QString& f : fields) {
        h.type(f, QStringLiteral("   "), true);
        h.click(validate);
        QVERIFY2(QApplication::focusWidget() == h.field(f), qPrintable(QStringLiteral("not stopped on ") + f));
        QVERIFY2(h.field(f)->isVisible(), qPrintable(f + QStringLiteral(": its tab is not shown")));
        QVERIFY(stillEditing());
        h.type(f, value ? value(f) : QStringLiteral("X"), true);
    }
}

} // namespace tulm::test
