/*
 * Keeps the editors of a form and the current row of a dataset in step, in both directions.
 * Dataset signals lead to refresh(), which fills the editors through show() and sets whether they
 * can be changed; editor signals lead to userChanged(), which puts the dataset in edit and writes
 * the value. Two shared marks stop the loops: m_updating makes userChanged() ignore signals caused
 * by filling, and m_source keeps refresh() away from the editor being changed. Line edits go
 * further: refused text stays on screen during the typing and is reported by lineEditFinished().
 */
#include "widgets/FieldBinder.h"

#include "db/DatasetModel.h"
#include "db/Money.h"
#include "widgets/Abort.h"
#include "widgets/FieldEditors.h"
#include "widgets/Messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextEdit>
#include <QTimeEdit>

#include <utility>

namespace tulm::widgets {

using db::Dataset;
using db::Money;
using db::Type;

namespace {

// What a line edit or a label shows for a value.
QString textOf(const QVariant& v)
{
    return db::DatasetModel::displayText(v);
}

// An emptied editor writes NULL, not an empty string.
QVariant textValue(const QString& text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

} // namespace

// Only widgets already under the container are bound, so the form must be built, with its
// dataField properties set, before the binder is created. The container becomes the binder's
// parent and deletes it.
FieldBinder::FieldBinder(QWidget* container, Dataset& dataset) : QObject(container), m_dataset(&dataset)
{
    for (QWidget* w : container->findChildren<QWidget*>()) {
        const QString field = w->property("dataField").toString();
        if (!field.isEmpty())
            bind(w, field);
    }
    // Connecting waits until bind() has run for all widgets, so no signal raised by setting a
    // display format there is taken for a change by the user.
    for (size_t i = 0; i < m_bindings.size(); ++i)
        connectEditor(i);
    connect(&dataset, &Dataset::currentChanged, this, &FieldBinder::refresh);
    connect(&dataset, &Dataset::stateChanged, this, &FieldBinder::refresh);
    connect(&dataset, &Dataset::rowsReset, this, &FieldBinder::refresh);
    // A change to a row other than the current one has nothing to show here.
    connect(&dataset, &Dataset::rowChanged, this, [this](int row) {
        if (m_dataset && row == m_dataset->recNo())
            refresh();
    });
    refresh();
}

FieldBinder::~FieldBinder() = default;

// The first cast that succeeds decides, so derived classes come before their bases: DateEdit is
// itself a QLineEdit, and QDateEdit and QTimeEdit are QDateTimeEdits. Tested later, a DateEdit
// would be treated as plain text. A widget of an unsuitable class is logged and left unbound.
void FieldBinder::bind(QWidget* w, const QString& field)
{
    Kind kind;
    if (qobject_cast<DateEdit*>(w)) {
        kind = Kind::Date;
    } else if (qobject_cast<QDateEdit*>(w)) {
        qWarning("FieldBinder: the field %s is shown by a QDateEdit: dates are DateEdit's", qPrintable(field));
        return;
    } else if (auto* time = qobject_cast<QTimeEdit*>(w)) {
        kind = Kind::Time;
        time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    } else if (auto* dateTime = qobject_cast<QDateTimeEdit*>(w)) {
        kind = Kind::DateTime;
        dateTime->setDisplayFormat(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    } else if (qobject_cast<QLineEdit*>(w)) {
        kind = Kind::LineEdit;
    } else if (qobject_cast<QPlainTextEdit*>(w)) {
        kind = Kind::PlainText;
    } else if (qobject_cast<QTextEdit*>(w)) {
        kind = Kind::RichText;
    } else if (qobject_cast<QCheckBox*>(w)) {
        kind = Kind::Check;
    } else if (qobject_cast<QComboBox*>(w)) {
        kind = Kind::Combo;
    } else if (qobject_cast<QDoubleSpinBox*>(w)) {
        kind = Kind::DoubleSpin;
    } else if (qobject_cast<QSpinBox*>(w)) {
        kind = Kind::Spin;
    } else if (qobject_cast<QLabel*>(w)) {
        kind = Kind::Label;
    } else {
        qWarning("FieldBinder: %s cannot show the field %s", w->metaObject()->className(), qPrintable(field));
        return;
    }
    if (auto* edit = qobject_cast<QDateTimeEdit*>(w)) {
        // NULL shows as the editor's minimum, displayed blank.
        edit->setSpecialValueText(QStringLiteral(" "));
    }
    Binding b;
    b.widget = w;
    b.field = field;
    b.kind = kind;
    m_bindings.push_back(std::move(b));
}

void FieldBinder::connectEditor(size_t i)
{
    QWidget* w = m_bindings[i].widget;
    switch (m_bindings[i].kind) {
    case Kind::LineEdit: {
        auto* edit = static_cast<QLineEdit*>(w);
        connect(edit, &QLineEdit::textEdited, this, [this, i](const QString& text) {
            Binding& b = m_bindings[i];
            // The first keystroke keeps the field's value, which the following ones overwrite;
            // show() ends the typing.
            if (!b.typing && m_dataset && m_dataset->hasField(b.field)) {
                b.typing = true;
                b.before = m_dataset->value(b.field);
            }
            // Quiet, since text may be unreadable halfway through the typing; the refusal is only
            // remembered for lineEditFinished().
            b.invalidText = !userChanged(i, textValue(text), true);
            // Example with an amount of 12.50: typing 7 stores 7, and if 7x is then refused, 12.50
            // goes back into the field while the box still shows 7x. After an Abort, show() has
            // already ended the typing and nothing is put back.
            if (b.invalidText && b.typing && m_dataset && m_dataset->isEditing()) {
                // Text the field refuses: the field keeps its value from
                // before the typing, not the last part that read well.
                QWidget* previous = std::exchange(m_source, b.widget.data());
                // With this editor marked as the source, a refresh set off by the write leaves the
                // refused text on screen.
                try {
                    m_dataset->setValue(b.field, b.before);
                } catch (const db::Error&) {
                }
                m_source = previous;
            }
        });
        connect(edit, &QLineEdit::editingFinished, this, [this, i] { lineEditFinished(i); });
        break;
    }
    case Kind::PlainText: {
        auto* edit = static_cast<QPlainTextEdit*>(w);
        connect(edit, &QPlainTextEdit::textChanged, this,
                [this, i, edit] { userChanged(i, textValue(edit->toPlainText()), false); });
        break;
    }
    case Kind::RichText: {
        auto* edit = static_cast<QTextEdit*>(w);
        connect(edit, &QTextEdit::textChanged, this,
                [this, i, edit] { userChanged(i, textValue(edit->toPlainText()), false); });
        break;
    }
    case Kind::Date:
        connect(static_cast<DateEdit*>(w), &DateEdit::dateChanged, this,
                [this, i](QDate date) { userChanged(i, date.isValid() ? QVariant(date) : QVariant(), false); });
        break;
    case Kind::DateTime:
    case Kind::Time: {
        auto* edit = static_cast<QDateTimeEdit*>(w);
        connect(edit, &QDateTimeEdit::dateTimeChanged, this, [this, i, edit](const QDateTime& value) {
            QVariant v;
            // The minimum stands for NULL, the counterpart of what show() sets for a null value.
            if (value != edit->minimumDateTime())
                v = m_bindings[i].kind == Kind::Time ? QVariant(value.time()) : QVariant(value);
            userChanged(i, v, false);
        });
        break;
    }
    case Kind::Check:
        connect(static_cast<QCheckBox*>(w), &QCheckBox::toggled, this,
                [this, i](bool checked) { userChanged(i, checked, false); });
        break;
    case Kind::Combo: {
        auto* combo = static_cast<QComboBox*>(w);
        connect(combo, &QComboBox::currentTextChanged, this,
                [this, i](const QString& text) { userChanged(i, textValue(text), false); });
        // A list filled or refilled after the row was shown (often with the
        // combo's signals blocked) would show its first item, or none: the
        // row's value is selected again.
        const auto reselect = [this, i] {
            // Left alone while the user is changing this very combo or while the binder is filling
            // editors.
            Binding& b = m_bindings[i];
            if (b.widget && b.widget != m_source && !m_updating)
                show(b);
        };
        // The model's signals still arrive when the combo's own are blocked. The model is looked
        // up once, so a list must be refilled in it rather than replaced with setModel().
        QAbstractItemModel* items = combo->model();
        connect(items, &QAbstractItemModel::rowsInserted, this, reselect);
        connect(items, &QAbstractItemModel::rowsRemoved, this, reselect);
        connect(items, &QAbstractItemModel::modelReset, this, reselect);
        break;
    }
    case Kind::Spin:
        connect(static_cast<QSpinBox*>(w), &QSpinBox::valueChanged, this,
                [this, i](int value) { userChanged(i, value, false); });
        break;
    case Kind::DoubleSpin:
        connect(static_cast<QDoubleSpinBox*>(w), &QDoubleSpinBox::valueChanged, this,
                [this, i](double value) { userChanged(i, value, false); });
        break;
    case Kind::Label:
        break;
    }
}

// Field names match whatever their case. The result is also null when the first matching editor
// has been deleted, as the binding only holds a QPointer.
QWidget* FieldBinder::editor(QStringView field) const
{
    for (const Binding& b : m_bindings)
        if (b.field.compare(field, Qt::CaseInsensitive) == 0)
            return b.widget;
    return nullptr;
}

bool FieldBinder::writable(const Binding& b) const
{
    return writable(m_dataset ? m_dataset->fieldIndex(b.field) : -1);
}

// The dataset must be open on a table that has a column of the field's name, so a field a query
// computes or takes from elsewhere under another name is refused. An index of -1, for a name the
// dataset does not know, gives false.
bool FieldBinder::writable(int i) const
{
    if (!m_dataset || !m_dataset->isActive() || !m_dataset->table())
        return false;
    if (i < 0)
        return false;
    const db::FieldDef& f = m_dataset->field(i);
    return !f.readOnly && !f.calculated && !f.identity && m_dataset->table()->column(f.name);
}

// The editor being changed is passed over: rewriting it would replace the user's text and move the
// cursor.
void FieldBinder::refresh()
{
    for (Binding& b : m_bindings)
        if (b.widget && b.widget != m_source)
            show(b);
}

// Fills one editor, then sets its read-only state. Many of the setters raise the same signals as
// the user's own changes, hence the m_updating bracket, a count so that nested calls do not end it
// early. Unlike refresh(), it does not spare m_source, so callers use it to put the field's value
// over what was typed. A field the dataset does not know shows as null and read-only.
void FieldBinder::show(Binding& b)
{
    QWidget* w = b.widget;
    if (!w)
        return;
    ++m_updating;
    // One look-up of the field per editor and refresh: a record page holds
    // dozens of editors and is refreshed at every change of the row.
    const int fieldIndex = m_dataset ? m_dataset->fieldIndex(b.field) : -1;
    const QVariant v = fieldIndex >= 0 ? db::FieldRef(*m_dataset, fieldIndex).value() : QVariant();
    switch (b.kind) {
    case Kind::LineEdit: {
        auto* edit = static_cast<QLineEdit*>(w);
        const db::FieldDef* f = fieldIndex >= 0 ? &m_dataset->field(fieldIndex) : nullptr;
        // The limit comes before the text, which setText() would otherwise cut to a shorter limit
        // left from earlier. 32767 is QLineEdit's own default.
        edit->setMaxLength(f && f->type == Type::Text && f->size > 0 ? f->size : 32767);
        const QString text = textOf(v);
        // Setting the same text again would move the cursor and drop the undo history.
        if (edit->text() != text)
            edit->setText(text);
        b.invalidText = false;
        b.typing = false;
        break;
    }
    case Kind::PlainText: {
        auto* edit = static_cast<QPlainTextEdit*>(w);
        if (edit->toPlainText() != v.toString())
            edit->setPlainText(v.toString());
        break;
    }
    case Kind::RichText: {
        auto* edit = static_cast<QTextEdit*>(w);
        if (edit->toPlainText() != v.toString())
            edit->setPlainText(v.toString());
        break;
    }
    case Kind::Date:
        static_cast<DateEdit*>(w)->setDate(v.toDate());
        break;
    case Kind::DateTime: {
        auto* edit = static_cast<QDateTimeEdit*>(w);
        edit->setDateTime(v.isNull() ? edit->minimumDateTime() : v.toDateTime());
        break;
    }
    case Kind::Time: {
        auto* edit = static_cast<QDateTimeEdit*>(w);
        edit->setTime(v.isNull() ? edit->minimumTime() : v.toTime());
        break;
    }
    case Kind::Check:
        static_cast<QCheckBox*>(w)->setChecked(v.toBool());
        break;
    case Kind::Combo: {
        auto* combo = static_cast<QComboBox*>(w);
        // An editable combo can show a value missing from its list; a fixed one shows no choice at
        // -1, which findText() also gives for a value it does not find.
        if (combo->isEditable())
            combo->setCurrentText(v.toString());
        else
            combo->setCurrentIndex(v.isNull() ? -1 : combo->findText(v.toString()));
        break;
    }
    case Kind::Spin:
        static_cast<QSpinBox*>(w)->setValue(v.toInt());
        break;
    case Kind::DoubleSpin: {
        // Display only: the value written back is read through its decimal text.
        const QString text = v.metaType() == QMetaType::fromType<Money>() ? v.value<Money>().toString(4) : v.toString();
        static_cast<QDoubleSpinBox*>(w)->setValue(text.toDouble());
        break;
    }
    case Kind::Label: {
        auto* label = static_cast<QLabel*>(w);
        const QString text = textOf(v);
        if (label->text() != text)
            label->setText(text);
        break;
    }
    }
    // Set again at each fill, because opening or closing the dataset changes the answer.
    setReadOnly(b, !writable(fieldIndex));
    --m_updating;
}

void FieldBinder::setReadOnly(Binding& b, bool readOnly)
{
    QWidget* w = b.widget;
    switch (b.kind) {
    case Kind::LineEdit: static_cast<QLineEdit*>(w)->setReadOnly(readOnly); break;
    case Kind::PlainText: static_cast<QPlainTextEdit*>(w)->setReadOnly(readOnly); break;
    case Kind::RichText: static_cast<QTextEdit*>(w)->setReadOnly(readOnly); break;
    case Kind::Date: static_cast<DateEdit*>(w)->setReadOnly(readOnly); break;
    case Kind::DateTime:
    case Kind::Time:
    case Kind::Spin:
    case Kind::DoubleSpin: static_cast<QAbstractSpinBox*>(w)->setReadOnly(readOnly); break;
    case Kind::Check:
    case Kind::Combo:
        // No read-only mode: disabled, and enabled again only when the
        // binder was the one that disabled it.
        if (readOnly && w->isEnabled()) {
            // Example: a check box the form had already disabled is not marked here, so it stays
            // disabled when the field becomes writable.
            w->setEnabled(false);
            b.disabledByBinder = true;
        } else if (!readOnly && b.disabledByBinder) {
            w->setEnabled(true);
            b.disabledByBinder = false;
        }
        break;
    case Kind::Label: break;
    }
}

// Changes caused by show() return true at once, as nothing was refused. With quiet, a db::Error
// leaves the typed text in place without a message; otherwise the message comes first and the
// field's value is shown after it. An Abort shows the value again without a message, and other
// exceptions do the same before going on to the caller.
bool FieldBinder::userChanged(size_t i, const QVariant& value, bool quiet)
{
    if (m_updating || !m_dataset)
        return true;
    Binding& b = m_bindings[i];
    Dataset& ds = *m_dataset;
    if (!writable(b)) {
        show(b);
        return false;
    }
    // The former source is kept, so that a change made inside another one restores it on the way
    // out.
    QWidget* previous = m_source;
    m_source = b.widget;
    const auto done = [&] { m_source = previous; };
    try {
        // Going into edit is inside the try as well, so a refusal there is handled like a refused
        // value.
        if (!ds.isEditing())
            ds.edit();
        ds.setValue(b.field, value);
        done();
        return true;
    } catch (const db::Error& e) {
        // The mark is lifted before the message, so that refreshes during it reach this editor
        // again.
        done();
        if (!quiet) {
            Messages::warning(e.message());
            show(b);
        }
        return false;
    } catch (const Abort&) {
        done();
        show(b);
        return false;
    } catch (...) {
        done();
        show(b);
        throw;
    }
}

// QLineEdit emits editingFinished both on Enter and when the focus leaves. m_reporting stops the
// second call that comes when the message takes the focus.
void FieldBinder::lineEditFinished(size_t i)
{
    Binding& b = m_bindings[i];
    auto* edit = qobject_cast<QLineEdit*>(b.widget);
    if (!edit || m_reporting || m_updating)
        return;
    if (!b.invalidText) {
        // The field's own form of what was typed ("12,5" shows "12.50").
        show(b);
        return;
    }
    // Leaving text the field refused: say so and show the field's value.
    m_reporting = true;
    // The text is tried again, this time not quietly: userChanged() gives the message and shows
    // the field's value, which the typing handler has set back to the one from before. If the
    // field now accepts the text, it is shown in the field's own form.
    const bool ok = userChanged(i, textValue(edit->text()), false);
    m_reporting = false;
    b.invalidText = false;
    if (ok)
        show(b);
}

} // namespace tulm::widgets
