/*
 * Base for entry dialogs: a form of captioned editors above the Valider and Annuler buttons, with
 * Enter moving between fields. Derived classes fill the form through the ajouter functions, may
 * bind it to a dataset, and name the amounts that must be filled in. An event filter remembers a
 * required amount left with unreadable text, and every way of closing passes through done, which
 * asks peutFermer and stays open on a refusal. The first editable field gets the focus when the
 * dialog is shown.
 */
#include "widgets/DialogueSaisie.h"

#include "db/Dataset.h"
#include "db/Money.h"
#include "widgets/FieldBinder.h"
#include "widgets/FieldEditors.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

using namespace Qt::StringLiterals;

namespace tulm::widgets {

DialogueSaisie::DialogueSaisie(QWidget* owner, const QString& objectName, const QString& caption)
    : QDialog(owner), m_champs(new QFormLayout)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    Valider = new QPushButton(u"Valider"_s);
    Valider->setObjectName(u"Valider"_s);
    Annuler = new QPushButton(u"Annuler"_s);
    Annuler->setObjectName(u"Annuler"_s);
    // Enter belongs to the fields: no button reacts to it by default.
    for (QPushButton* b : {Valider, Annuler})
        b->setAutoDefault(false);
    connect(Valider, &QPushButton::clicked, this, &QDialog::accept);
    connect(Annuler, &QPushButton::clicked, this, &QDialog::reject);
    auto* boutons = new QHBoxLayout;
    boutons->addStretch(1);
    boutons->addWidget(Valider);
    boutons->addWidget(Annuler);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(m_champs);
    layout->addLayout(boutons);
}

DialogueSaisie::~DialogueSaisie() = default;

// The field name goes into the dataField property, and only if there is one; widgets without it
// are plain dialog inputs. The form layout gives the widget its parent.
QWidget* DialogueSaisie::ajouter(const QString& caption, QWidget* widget, const QString& name, const QString& field)
{
    widget->setObjectName(name);
    if (!field.isEmpty())
        widget->setProperty("dataField", field);
    m_champs->addRow(caption, widget);
    return widget;
}

// Editor type and size come from the dataset's field definition, so the dataset must already know
// the field. The field name serves as object name too.
QWidget* DialogueSaisie::ajouterChamp(const QString& caption, const tulm::db::Dataset& dataset, const QString& field)
{
    const auto& def = dataset.field(dataset.fieldIndex(field));
    return ajouter(caption, createTypedEditor(def.type, def.size), field, field);
}

// The cast relies on createTypedEditor making a QLineEdit for Money. The box has no parent until
// it is added to a layout.
QLineEdit* DialogueSaisie::boiteMontant(const QString& name)
{
    auto* edit = static_cast<QLineEdit*>(createTypedEditor(tulm::db::Type::Money, 0));
    edit->setObjectName(name);
    return edit;
}

QLineEdit* DialogueSaisie::ajouterMontant(const QString& caption, const QString& name, const QString& field)
{
    QLineEdit* edit = boiteMontant(name);
    ajouter(caption, edit, name, field);
    return edit;
}

// The widgets share one caption and keep the object names they came with.
void DialogueSaisie::ajouterLigne(const QString& caption, const QList<QWidget*>& widgets)
{
    auto* ligne = new QHBoxLayout;
    for (QWidget* w : widgets)
        ligne->addWidget(w);
    m_champs->addRow(caption, ligne);
}

// Hides or shows the caption along with the editor. The widget must be the row's own field, not
// one placed inside a row by ajouterLigne.
void DialogueSaisie::montrerLigne(QWidget* widget, bool visible)
{
    m_champs->setRowVisible(widget, visible);
}

// A multi-line editor takes Enter for a line break before the dialog sees it, so the key has to be
// caught by the filter.
void DialogueSaisie::noteSurUneLigne(QWidget* note)
{
    m_notesSurUneLigne.append(note);
    note->installEventFilter(this);
}

void DialogueSaisie::lier(tulm::db::Dataset& dataset)
{
    m_binder = new FieldBinder(this, dataset);
}

// The filter lets the dialog notice when one of these boxes is left with text that is no amount.
void DialogueSaisie::exigerMontants(const QList<QLineEdit*>& editors)
{
    for (QLineEdit* e : editors) {
        m_montantsExiges.append(e);
        e->installEventFilter(this);
    }
}

bool DialogueSaisie::eventFilter(QObject* watched, QEvent* event)
{
    // Seen before the box itself handles the event, that is before the
    // binder reacts to the box being left.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (event->type() == QEvent::KeyPress && widget && m_notesSurUneLigne.contains(widget)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool entree = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // The keypad's Enter carries KeypadModifier, which is masked out so that both keys move
        // on. With Shift or Ctrl held the note receives the key as usual.
        if (entree && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            focusNextChild();
            return true;
        }
    } else if (event->type() == QEvent::FocusIn) {
        // Entering a watched widget means the user carried on in the form, so the earlier bad box
        // no longer blocks closing.
        m_quitteInvalide = nullptr;
    } else if (event->type() == QEvent::FocusOut) {
        // Blank text is not recorded here; peutFermer looks for that itself. The event still goes
        // on to the box afterwards.
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (edit && !edit->text().trimmed().isEmpty() && !tulm::db::Money::parse(edit->text()))
            m_quitteInvalide = edit;
    }
    return QDialog::eventFilter(watched, event);
}

// Returns false whatever happens, so that peutFermer can refuse and point to the culprit in one
// statement. The selected text is replaced by the next typing.
bool DialogueSaisie::refuser(QWidget* widget)
{
    widget->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->selectAll();
    return false;
}

// The result is not looked at, so cancelling passes the same checks as validating. The remembered
// box is cleared as it is read and refuses only one attempt; the next is judged on the text then
// present.
bool DialogueSaisie::peutFermer(int)
{
    // Clicking a button leaves the box first: what was typed there has been
    // refused already, the dialog stays on it.
    if (QLineEdit* quitte = std::exchange(m_quitteInvalide, nullptr))
        return refuser(quitte);
    for (const QPointer<QLineEdit>& editor : std::as_const(m_montantsExiges)) {
        // The list holds guarded pointers, so a box deleted meanwhile reads as null and is
        // skipped.
        if (!editor)
            continue;
        const QString text = editor->text();
        if (text.trimmed().isEmpty())
            return refuser(editor);
        if (!tulm::db::Money::parse(text)) {
            // Text its field refused is reported by the binder when the box
            // is left, and the box then shows the field's value again.
            // Closing leaves the box too: have that happen now, so that the
            // typed text is never dropped without a word.
            Q_EMIT editor->editingFinished();
            return refuser(editor);
        }
    }
    return true;
}

// QDialog's accept and reject both end here, which makes this the one place where closing can be
// stopped.
void DialogueSaisie::done(int result)
{
    if (!peutFermer(result))
        return;
    QDialog::done(result);
}

namespace {

// isHidden looks at the widget's own state and not at its ancestors'. Only line edits, spin boxes,
// plain text notes and combo boxes qualify, so a grid is passed over even if Tab reaches it.
bool saisissable(QWidget* w)
{
    if (!w || w->isHidden() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus))
        return false;
    if (auto* line = qobject_cast<QLineEdit*>(w))
        return !line->isReadOnly();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
        return !spin->isReadOnly();
    if (auto* note = qobject_cast<QPlainTextEdit*>(w))
        return !note->isReadOnly();
    return qobject_cast<QComboBox*>(w) != nullptr;
}

// The widgets of a form row, in order (a row may hold a layout of several).
void widgetsDe(QLayoutItem* item, QList<QWidget*>& out)
{
    // A row may have nothing in the field position, and itemAt then returns null.
    if (!item)
        return;
    if (QWidget* w = item->widget()) {
        out << w;
    } else if (QLayout* l = item->layout()) {
        for (int i = 0; i < l->count(); ++i)
            widgetsDe(l->itemAt(i), out);
    }
}

} // namespace

void DialogueSaisie::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Restoring a minimised window must not take the focus away from the field being edited.
    if (event->spontaneous())
        return;
    QList<QWidget*> champs;
    // Rows are gathered from top to bottom and, within a row, in layout order, so the first match
    // is the first one the user would fill in.
    for (int row = 0; row < m_champs->rowCount(); ++row)
        widgetsDe(m_champs->itemAt(row, QFormLayout::FieldRole), champs);
    for (QWidget* w : std::as_const(champs)) {
        if (saisissable(w)) {
            w->setFocus(Qt::OtherFocusReason);
            if (auto* line = qobject_cast<QLineEdit*>(w))
                line->selectAll();
            return;
        }
    }
}

void DialogueSaisie::keyPressEvent(QKeyEvent* event)
{
    const bool entree = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter goes to the next field instead of reaching QDialog, which could press a default
    // button. Other keys, Escape included, keep QDialog's handling.
    if (entree && !qobject_cast<QPlainTextEdit*>(focusWidget())) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace tulm::widgets
