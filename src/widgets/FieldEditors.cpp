/*
 * Provides a date box that is typed into or filled from a popup calendar, and a factory that picks
 * an editor by field type. The date box keeps its text and its held date apart: typed() reads the
 * text at each edit and hold() announces a new date without touching the text. Enter, loss of
 * focus and opening the calendar go through commit(), which rewrites the text in full form, or
 * puts back the earlier date and warns. In both cases, as for setDate() and pick(), change()
 * brings text and date together again.
 */
#include "widgets/FieldEditors.h"

#include "widgets/IconesStandard.h"
#include "widgets/Messages.h"

#include <QAction>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSpinBox>
#include <QStyleOptionFrame>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <limits>

namespace tulm::widgets {

using db::Type;

namespace {

const QString DateFormat = QStringLiteral("dd/MM/yyyy");

QString shown(QDate date)
{
    return date.isValid() ? date.toString(DateFormat) : QString();
}

// The calendar picker of a DateEdit: a popup that closes on Escape or on a
// click outside it.
class CalendarPopup : public QWidget {
public:
    explicit CalendarPopup(QWidget* owner) : QWidget(owner, Qt::Popup)
    {
        setObjectName(QStringLiteral("Calendrier"));
        // Closing the popup also deletes it, so each opening builds a new one.
        setAttribute(Qt::WA_DeleteOnClose);
        calendar = new QCalendarWidget(this);
        calendar->setObjectName(QStringLiteral("Calendrier_Mois"));
        // Month and day names in French, weeks from Monday.
        calendar->setLocale(QLocale(QLocale::French, QLocale::France));
        calendar->setFirstDayOfWeek(Qt::Monday);
        calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(calendar);
    }

    QCalendarWidget* calendar;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }
};

} // namespace

// Gives a null date for empty text, no value for text that is not a date, and otherwise a valid
// date. Separators may be left out when day and month have two digits: 1/2/25, 01-02-2025 and
// 010225 are all read as day, month, year.
std::optional<QDate> readTypedDate(QStringView text, int currentYear)
{
    const QString typed = text.trimmed().toString();
    if (typed.isEmpty())
        return QDate();
    static const QRegularExpression separated(QStringLiteral(R"(^(\d{1,2})[/.\- ](\d{1,2})[/.\- ](\d{2}|\d{4})$)"));
    static const QRegularExpression digits(QStringLiteral(R"(^(\d{2})(\d{2})(\d{2}|\d{4})$)"));
    QRegularExpressionMatch m = separated.match(typed);
    if (!m.hasMatch())
        m = digits.match(typed);
    if (!m.hasMatch())
        return std::nullopt;
    const int day = m.captured(1).toInt();
    const int month = m.captured(2).toInt();
    int year = m.captured(3).toInt();
    if (m.capturedLength(3) == 2) {
        // Two digits fall in the hundred years ending 19 years after the current one. In 2025 last
        // is 2044: 44 gives 2044, while 45 gives 2045, past the limit, and becomes 1945.
        const int last = currentYear + 19;
        year += last / 100 * 100;
        if (year > last)
            year -= 100;
    }
    if (year < 1900)
        return std::nullopt;
    // QDate finds days the month does not have, such as 31/02.
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

DateEdit::DateEdit(QWidget* parent) : QLineEdit(parent) { init(); }

DateEdit::DateEdit(QDate date, QWidget* parent) : QLineEdit(parent)
{
    init();
    setDate(date);
}

void DateEdit::init()
{
    setMaxLength(10);
    // The pattern filters characters only and accepts unfinished dates, which readTypedDate()
    // judges later. With a stricter one QLineEdit would hold back returnPressed and
    // editingFinished.
    static const QRegularExpression typing(QStringLiteral(R"([0-9/.\- ]*)"));
    setValidator(new QRegularExpressionValidator(typing, this));
    m_arrow = addAction(iconeStandard(this, QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    m_arrow->setObjectName(QStringLiteral("Ouvrir_Calendrier"));
    m_arrow->setToolTip(QStringLiteral("Calendrier"));
    connect(m_arrow, &QAction::triggered, this, &DateEdit::showCalendar);
    // textEdited is not emitted by setText(), so change() never starts a typing.
    connect(this, &QLineEdit::textEdited, this, &DateEdit::typed);
    // As wide as a date and the arrow, not as a line of text.
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QFontMetrics fm = fontMetrics();
    const QSize text(fm.horizontalAdvance(QStringLiteral("00/00/00000")) + fm.height() + 8, fm.height());
    setMinimumWidth(style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, this).width());
}

void DateEdit::setDate(QDate date) { change(date); }

// Typing 01/02/2025 over another date holds 01/02/2020 once 01/02/20 is reached, the earlier date
// again at 01/02/202, then 01/02/2025; dateChanged is emitted at each of these steps.
void DateEdit::typed(const QString& text)
{
    if (!m_typing) {
        m_typing = true;
        m_before = m_date;
    }
    const std::optional<QDate> read = readTypedDate(text, QDate::currentDate().year());
    hold(read ? *read : m_before);
}

void DateEdit::hold(QDate date)
{
    if (date == m_date)
        return;
    // Stored before the signal, so a slot that sets the same date again stops at the test above
    // instead of looping.
    m_date = date;
    Q_EMIT dateChanged(m_date);
}

// Shows and holds a date; the typing, if any, is over.
void DateEdit::change(QDate date)
{
    m_typing = false;
    if (!date.isValid())
        date = QDate();
    if (text() != shown(date))
        setText(shown(date));
    // Comes last, so that listeners find the text and the date already in agreement.
    hold(date);
}

// Empty text is accepted and gives a null date. On a refusal the text is already restored when
// this returns false.
bool DateEdit::commit()
{
    // Copied, because change() overwrites the text the message has to quote.
    const QString typed = text();
    const std::optional<QDate> read = readTypedDate(typed, QDate::currentDate().year());
    if (read) {
        change(*read);
        return true;
    }
    // The date from before the typing; the text typed is named in the message.
    change(beforeTyping());
    // The message takes the focus, and focusOutEvent() then calls commit() again; the flag
    // prevents a second message.
    if (!m_reporting) {
        m_reporting = true;
        Messages::warning(QStringLiteral("« %1 » n'est pas une date valide : tapez-la sous la forme jj/mm/aaaa.")
                              .arg(typed.trimmed()));
        m_reporting = false;
    }
    return false;
}

// A closed popup is deleted a little later, by the event loop, so its visibility tells whether it
// is open.
QCalendarWidget* DateEdit::calendar() const
{
    auto* popup = static_cast<CalendarPopup*>(m_popup.data());
    return popup && popup->isVisible() ? popup->calendar : nullptr;
}

void DateEdit::showCalendar()
{
    if (isReadOnly() || !isEnabled() || (m_popup && m_popup->isVisible()))
        return;
    // What was typed is settled first, so the calendar opens on the date held; after a refusal it
    // stays closed.
    if (!commit())
        return;
    auto* popup = new CalendarPopup(this);
    m_popup = popup;
    popup->calendar->setSelectedDate(m_date.isValid() ? m_date : QDate::currentDate());
    // A mouse click gives clicked, the Enter key gives activated.
    connect(popup->calendar, &QCalendarWidget::clicked, this, &DateEdit::pick);
    connect(popup->calendar, &QCalendarWidget::activated, this, &DateEdit::pick);
    popup->adjustSize();
    // Under the editor, kept on its screen.
    QPoint at = mapToGlobal(rect().bottomLeft());
    if (const QScreen* screen = this->screen()) {
        const QRect room = screen->availableGeometry();
        // Example: a 200-pixel popup under an editor spanning 900 to 925 would end at 1125; with
        // the screen ending at 1040 it goes above, at 700.
        if (at.y() + popup->height() > room.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - popup->height());
        // The inner max keeps the upper bound from falling below the lower one on a narrow screen,
        // which std::clamp does not allow.
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - popup->width())));
    }
    popup->move(at);
    popup->show();
    popup->calendar->setFocus(Qt::PopupFocusReason);
}

void DateEdit::pick(QDate date)
{
    if (m_popup)
        m_popup->close();
    change(date);
    setFocus(Qt::PopupFocusReason);
}

void DateEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if ((key == Qt::Key_Down && (event->modifiers() & Qt::AltModifier)) || key == Qt::Key_F4) {
        showCalendar();
        return;
    }
    // Escape works in two steps: the first undoes the typing and stops here, the next one reaches
    // the window.
    if (key == Qt::Key_Escape) {
        if (m_typing || text() != shown(m_date)) {
            change(beforeTyping());
            selectAll();
            return;
        }
        event->ignore(); // nothing typed: the window's own Escape
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (!commit()) {
            selectAll();
            return; // the refused text never reaches the window's Enter
        }
    }
    QLineEdit::keyPressEvent(event);
}

void DateEdit::focusOutEvent(QFocusEvent* event)
{
    // A popup (the calendar, a menu) gives the focus back; anything else
    // leaves the editor and accepts what was typed.
    if (event->reason() != Qt::PopupFocusReason)
        commit();
    // The base class can emit editingFinished here, which is why the date is settled beforehand.
    QLineEdit::focusOutEvent(event);
}

bool DateEdit::event(QEvent* event)
{
    // The arrow disappears while the date is read-only, including when FieldBinder makes it so.
    if (event->type() == QEvent::ReadOnlyChange || event->type() == QEvent::EnabledChange) {
        if (m_arrow)
            m_arrow->setVisible(!isReadOnly());
    }
    return QLineEdit::event(event);
}

// Dates get a DateEdit because FieldBinder refuses to bind a plain QDateEdit.
QWidget* createTypedEditor(Type type, int size, QWidget* parent)
{
    switch (type) {
    case Type::Date:
        return new DateEdit(parent);
    case Type::DateTime: {
        auto* edit = new QDateTimeEdit(parent);
        edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        edit->setCalendarPopup(true);
        return edit;
    }
    case Type::Time: {
        auto* edit = new QTimeEdit(parent);
        edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        return edit;
    }
    case Type::Integer: {
        auto* spin = new QSpinBox(parent);
        // QSpinBox stops at 0 and 99 by default and would clamp other values.
        spin->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        return spin;
    }
    case Type::Money: {
        auto* edit = new QLineEdit(parent);
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return edit;
    }
    default: {
        // Text, big integers and measures are typed; the binder or the
        // grid reads them by the field's type.
        auto* edit = new QLineEdit(parent);
        // Without a positive size the editor keeps QLineEdit's default limit.
        if (type == Type::Text && size > 0)
            edit->setMaxLength(size);
        return edit;
    }
    }
}

} // namespace tulm::widgets
