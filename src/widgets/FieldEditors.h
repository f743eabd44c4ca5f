#pragma once

#include "db/Schema.h"

#include <QDate>
#include <QLineEdit>
#include <QPointer>

#include <optional>

class QCalendarWidget;

namespace tulm::widgets {

// What a typed date reads as, day first: "31/03/2027", "31-3-2027",
// "31.03.27" (separators / . - or blank) or the digits alone, "31032027" or
// "310327". A two-digit year falls within eighty years before and twenty
// after `currentYear` ("85" in 2026 is 1985, "27" is 2027). Empty (or blank)
// text reads as a null date; text that is no date, nullopt.
std::optional<QDate> readTypedDate(QStringView text, int currentYear);

// The date editor of every window: typed as dd/mm/yyyy with or without
// separators, or picked from a calendar (the arrow, Alt+Down or F4) that
// opens on the date shown, or on today when the field is empty. What is typed
// is the editor's date as soon as it reads as one (a command that does not
// take the focus finds it), the date from before the typing while it does
// not. Enter, Tab or leaving the editor accepts the text ("01122026" shows
// 01/12/2026); Escape puts back the date from before the typing. Text that
// is no date is refused with a French message and the editor shows that date
// again. An empty editor holds a null date.
class DateEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QDate date READ date WRITE setDate NOTIFY dateChanged USER true)
public:
    explicit DateEdit(QWidget* parent = nullptr);
    explicit DateEdit(QDate date, QWidget* parent = nullptr);

    // The date accepted last; null when the editor is empty.
    QDate date() const { return m_date; }
    // Shows a date; a null or invalid one empties the editor.
    void setDate(QDate date);
    // Accepts what was typed, as Enter does. False (and said) when the text
    // is no date: the editor shows its date again.
    bool commit();
    // The calendar picker; it opens on the editor's date, or today.
    void showCalendar();
    // The picker's calendar while it is open, else nullptr.
    QCalendarWidget* calendar() const;

Q_SIGNALS:
    void dateChanged(QDate date);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    void init();
    void typed(const QString& text);
    void change(QDate date);
    void hold(QDate date);
    void pick(QDate date);
    QDate beforeTyping() const { return m_typing ? m_before : m_date; }

    QDate m_date;
    QDate m_before;       // the date when the typing began
    bool m_typing = false; // text typed and not yet accepted
    QAction* m_arrow = nullptr;
    QPointer<QWidget> m_popup;
    bool m_reporting = false; // a refusal is being said
};

// The editor of a field's value, by its type, for the record pages and the
// grids alike: a DateEdit for dates, a "dd/MM/yyyy HH:mm:ss" date-and-time
// editor, a time editor, a spin box over the whole range of integers, a
// right-aligned line edit for amounts, and a line edit for the rest (as long
// as a text field's size). Bool and Memo fields are the caller's choice.
QWidget* createTypedEditor(db::Type type, int size, QWidget* parent = nullptr);

} // namespace tulm::widgets
