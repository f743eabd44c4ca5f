/*
 * Builds a list-and-record dialog over a dataset and keeps its buttons in step with it. Pages
 * register their editors while a form describes itself, which marks the binder stale;
 * ensureBinder() rebuilds it before a row is added or modified and when the form is shown. Buttons
 * are entries of m_commands, and dataset signals, page switches and the setters lead to
 * updateCommands(), which works out what is visible and enabled. A click passes the rights test,
 * then runs its action guarded; adding, validating and cancelling act on the dataset first and
 * switch page afterwards.
 */
#include "widgets/RecordForm.h"

#include "widgets/Application.h"
#include "widgets/DataGrid.h"
#include "widgets/IconesStandard.h"
#include "widgets/DetachWindow.h"
#include "widgets/FieldEditors.h"
#include "widgets/FieldBinder.h"
#include "widgets/Messages.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace tulm::widgets {

using db::Dataset;
using db::Type;

namespace {


// A multi-line note, where Enter starts a new line.
bool isNote(const QWidget* w)
{
    // Two casts are needed because QPlainTextEdit does not derive from QTextEdit.
    return qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w);
}

// The widget or one of its parents (up to the form) handles Enter itself.
bool keepsEnter(const QWidget* w, const QWidget* form)
{
    // The focus is often on an inner widget: a cell editor inside a grid is a plain line edit, and
    // only the item view above it tells that Enter must be left alone.
    for (; w && w != form; w = w->parentWidget())
        if (isNote(w) || qobject_cast<const QAbstractItemView*>(w))
            return true;
    return false;
}

bool isBlank(const QVariant& v)
{
    // Only strings are trimmed: "  " is blank, while 0 and false count as filled in. An empty
    // string is not a null variant, so it is caught by the second test.
    if (v.isNull())
        return true;
    return v.metaType().id() == QMetaType::QString && v.toString().trimmed().isEmpty();
}

} // namespace

// --- RecordPage ------------------------------------------------------------------

RecordPage::RecordPage(RecordForm* form, QWidget* parent) : QWidget(parent), m_form(form)
{
    m_layout = new QFormLayout(this);
    m_layout->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_layout->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_layout->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
}

RecordPage& RecordPage::field(const QString& fieldName, const QString& caption)
{
    // For a Blob field this throws before a row is added, so the page is left unchanged.
    QWidget* editor = m_form->createEditor(fieldName);
    // A check box carries its caption as its own text, so the label column of its row stays empty.
    if (auto* check = qobject_cast<QCheckBox*>(editor)) {
        check->setText(caption);
        m_layout->addRow(QString(), check);
    } else {
        m_layout->addRow(caption, editor);
    }
    m_form->registerEditor(fieldName, editor);
    return *this;
}

RecordPage& RecordPage::widget(QWidget* widget)
{
    m_layout->addRow(widget);
    adopt(widget);
    return *this;
}

RecordPage& RecordPage::widget(const QString& caption, QWidget* widget)
{
    m_layout->addRow(caption, widget);
    adopt(widget);
    return *this;
}

void RecordPage::adopt(QWidget* widget)
{
    // The property is read once, here: it must be set before the widget is added, or editor() will
    // not find the widget by its field. The binder goes stale even without a field, since the
    // rebuild is also what puts the Enter filter on the new widget.
    const QString field = widget->property("dataField").toString();
    if (!field.isEmpty())
        m_form->registerEditor(field, widget);
    m_form->m_binderStale = true;
}

RecordPage* RecordPage::group(const QString& title)
{
    auto* box = new QGroupBox(title, this);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(6, 6, 6, 6);
    // The inner page has the same m_form, so its fields register with the form in the same list as
    // those of the outer page. Its own margins are cleared because the box's layout already leaves
    // 6 pixels.
    auto* page = new RecordPage(m_form, box);
    page->m_layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    m_layout->addRow(box);
    return page;
}

// --- RecordForm ---------------------------------------------------------------------

RecordForm::RecordForm(QWidget* owner, Dataset& dataset) : QDialog(owner), m_dataset(&dataset)
{
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("CommandBar"));
    bar->setFrameShape(QFrame::StyledPanel);
    m_commandBar = new QHBoxLayout(bar);
    m_commandBar->setContentsMargins(4, 2, 4, 2);
    m_commandBar->setSpacing(2);
    // This stretch stays the last item: makeCommand() inserts at count() - 1. With the stretch and
    // two buttons, count() is 3 and the next button goes in at index 2, after the other two.
    m_commandBar->addStretch(1);

    // The object name, not the caption, is the key for command() and the setters, and must be
    // spelled as it is here: "Ajoutter" finds the button captioned "Ajouter". The lambdas call
    // virtual methods, so a derived form's override runs at the click. The last argument tells
    // whether the command belongs to an edit in progress.
    makeCommand(QStringLiteral("Fermer"), QStringLiteral("Fermer"), iconeStandard(this, QStyle::SP_DialogCloseButton),
                [this] { reject(); }, false);
    makeCommand(QStringLiteral("Ajoutter"), QStringLiteral("Ajouter"), iconeStandard(this, QStyle::SP_FileIcon),
                [this] { addRecord(); }, false);
    makeCommand(QStringLiteral("Modifier"), QStringLiteral("Modifier"),
                iconeStandard(this, QStyle::SP_FileDialogDetailedView), [this] { modifyRecord(); }, false);
    makeCommand(QStringLiteral("Valider"), QStringLiteral("Valider"), iconeStandard(this, QStyle::SP_DialogApplyButton),
                [this] { validateRecord(); }, true);
    makeCommand(QStringLiteral("Anuller"), QStringLiteral("Annuler"), iconeStandard(this, QStyle::SP_DialogCancelButton),
                [this] { cancelRecord(); }, true);
    makeCommand(QStringLiteral("Supprimer"), QStringLiteral("Supprimer"), iconeStandard(this, QStyle::SP_TrashIcon),
                [this] { deleteRecord(); }, false);

    m_listPage = new QWidget(this);
    m_listPage->setObjectName(QStringLiteral("ListPage"));
    m_grid = new DataGrid(&dataset, m_listPage);
    m_grid->setObjectName(QStringLiteral("Grid"));
    m_grid->setReadOnly(true);
    auto* listLayout = new QVBoxLayout(m_listPage);
    listLayout->setContentsMargins(4, 4, 4, 4);
    listLayout->addWidget(m_grid);
    connect(m_grid, &DataGrid::rowActivated, this, [this] { runGuarded([this] { modifyRecord(); }); });

    m_recordPage = new QWidget(this);
    m_recordPage->setObjectName(QStringLiteral("RecordPage"));
    m_tabs = new QTabWidget(m_recordPage);
    m_tabs->setObjectName(QStringLiteral("RecordTabs"));
    auto* recordLayout = new QVBoxLayout(m_recordPage);
    recordLayout->setContentsMargins(4, 4, 4, 4);
    recordLayout->addWidget(m_tabs);

    m_pageTabs = new QTabBar(this);
    m_pageTabs->setObjectName(QStringLiteral("PageTabs"));
    m_pageTabs->addTab(QString());
    m_pageTabs->addTab(QString());
    m_pageTabs->setDrawBase(false);
    m_pageTabs->setExpanding(false);
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("Pages"));
    // The order matters: index 0 is the list and 1 the record in both the stack and the tab bar,
    // which are linked by index below.
    m_pages->addWidget(m_listPage);
    m_pages->addWidget(m_recordPage);
    // The two connections mirror each other without looping, because setting an index that is
    // already current emits no signal.
    connect(m_pageTabs, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);
    connect(m_pages, &QStackedWidget::currentChanged, m_pageTabs, &QTabBar::setCurrentIndex);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    layout->addWidget(bar);
    layout->addWidget(m_pageTabs);
    layout->addWidget(m_pages, 1);

    followForCommands(dataset);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { noteFocusChanged(now); });
    // This comes last because updateCommands() reads m_pageTabs and m_pages, which must exist by
    // then.
    updateCommands();
}

RecordForm::~RecordForm()
{
    // The children go after this part of the form: focus moving and values
    // committed meanwhile must not reach its handlers (nor a derived form's,
    // connected with this form as their context).
    detachWindow(this, {qApp, m_dataset.data()});
    // Detail datasets are not owned here and may already be gone, hence the test. Those still
    // alive are cut off so that none of their signals reaches updateCommands() during the
    // teardown.
    for (const QPointer<Dataset>& detail : m_details)
        if (detail)
            disconnect(detail, nullptr, this, nullptr);
}

// Commands follow the state and the current row (their conditions may read
// the row).
void RecordForm::followForCommands(Dataset& dataset)
{
    connect(&dataset, &Dataset::stateChanged, this, &RecordForm::updateCommands);
    connect(&dataset, &Dataset::currentChanged, this, &RecordForm::updateCommands);
    connect(&dataset, &Dataset::rowsReset, this, &RecordForm::updateCommands);
    connect(&dataset, &Dataset::rowChanged, this, &RecordForm::updateCommands);
}

QToolButton* RecordForm::makeCommand(const QString& objectName, const QString& caption, const QIcon& icon,
                                     std::function<void()> action, bool whileEditing)
{
    auto* button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setText(caption);
    button->setIcon(icon);
    button->setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    // A click on the bar leaves the focus in the current editor; otherwise each click would also
    // be reported to the note handler as leaving the note.
    button->setFocusPolicy(Qt::NoFocus);
    m_commandBar->insertWidget(m_commandBar->count() - 1, button);
    // This is read before the move below, after which the state of action can no longer be relied
    // on.
    const bool hasAction = bool(action);
    connectCommand(button, std::move(action));
    Command c;
    c.button = button;
    c.whileEditing = whileEditing;
    c.hasAction = hasAction;
    m_commands.push_back(std::move(c));
    return button;
}

QAbstractButton* RecordForm::addRowCommand(QWidget* parent, QHBoxLayout* row, const CommandSpec& spec)
{
    auto* button = new QPushButton(spec.caption, parent);
    button->setObjectName(spec.name);
    button->setAutoDefault(false);
    // Before the row's closing stretch.
    row->insertWidget(row->count() - 1, button);
    connectCommand(button, spec.action);
    Command c;
    c.button = button;
    // Out of the bar, updateCommands() skips the comparison with the editing state, so this button
    // stays usable during an edit of the main row.
    c.inBar = false;
    c.hasAction = bool(spec.action);
    c.right = spec.right;
    c.enabledWhen = spec.enabledWhen;
    m_commands.push_back(std::move(c));
    updateCommands();
    return button;
}

void RecordForm::connectCommand(QAbstractButton* button, std::function<void()> action)
{
    // The condition is not asked again here: a disabled button emits no clicked signal, even
    // through click(). The right is looked up at each click, so a change made since the last
    // refresh counts.
    connect(button, &QAbstractButton::clicked, this, [this, button, action = std::move(action)] {
        // The button may be clicked by code: a command the user has no
        // right to never runs. Its current name counts (a form may rename it).
        if (action && isCommandAllowed(button->objectName()))
            runGuarded(action);
    });
}

QAbstractButton* RecordForm::addCommand(const QString& objectName, const QString& caption, std::function<void()> action)
{
    return addCommand(CommandSpec{objectName, caption, std::move(action), {}, {}});
}

QAbstractButton* RecordForm::addCommand(const CommandSpec& spec)
{
    QToolButton* button = makeCommand(spec.name, spec.caption, QIcon(), spec.action, false);
    // makeCommand() has just appended the entry, so back() is this command. The right and the
    // condition are missing until these lines have run, hence the second refresh.
    m_commands.back().right = spec.right;
    m_commands.back().enabledWhen = spec.enabledWhen;
    updateCommands();
    return button;
}

QAbstractButton* RecordForm::command(const QString& objectName) const
{
    // Names must be unique within the form: the search stops at the first match in the order of
    // creation, as it does in existingCommand() and isCommandAllowed(). A button that was deleted
    // is skipped.
    for (const Command& c : m_commands)
        if (c.button && c.button->objectName() == objectName)
            return c.button;
    return nullptr;
}

RecordForm::Command& RecordForm::existingCommand(const QString& name)
{
    // The reference points into m_commands, so it must be used at once: adding a command may move
    // the entries.
    for (Command& c : m_commands)
        if (c.button && c.button->objectName() == name)
            return c;
    const std::string what =
        objectName().toStdString() + ": no command named \"" + name.toStdString() + '"';
    Q_ASSERT_X(false, "RecordForm", what.c_str());
    throw std::logic_error(what);
}

void RecordForm::renameCommand(const QString& objectName, const QString& newObjectName)
{
    // The name lives only on the button, so the old one stops working at once and later calls must
    // use the new one. The right and the condition stay with the entry.
    existingCommand(objectName).button->setObjectName(newObjectName);
}

void RecordForm::setCommandAllowed(const QString& objectName, bool allowed)
{
    existingCommand(objectName).allowed = allowed;
    updateCommands();
}

void RecordForm::setCommandRight(const QString& objectName, const QString& right)
{
    existingCommand(objectName).right = right;
    updateCommands();
}

void RecordForm::setCommandCondition(const QString& objectName, std::function<bool()> enabledWhen)
{
    existingCommand(objectName).enabledWhen = std::move(enabledWhen);
    updateCommands();
}

void RecordForm::setRights(std::function<bool(const QString&)> lookup)
{
    m_rights = std::move(lookup);
    updateCommands();
}

bool RecordForm::allowed(const Command& c) const
{
    // An explicit refusal wins, even when the lookup would grant the right.
    if (!c.allowed)
        return false;
    return c.right.isEmpty() || (m_rights && m_rights(c.right));
}

bool RecordForm::isCommandAllowed(const QString& objectName) const
{
    for (const Command& c : m_commands)
        if (c.button && c.button->objectName() == objectName)
            return allowed(c);
    return false;
}

void RecordForm::refreshCommands()
{
    updateCommands();
}

void RecordForm::updateCommands()
{
    // A dataset destroyed before the form counts as not being edited.
    const bool editing = m_dataset && m_dataset->isEditing();
    for (Command& c : m_commands) {
        if (!c.button)
            continue;
        const bool ok = allowed(c);
        // For the bar, the two flags must agree. During an edit Valider gives true == true and is
        // enabled, while Modifier gives true == false and is not.
        bool enabled = ok && c.hasAction && (!c.inBar || editing == c.whileEditing);
        if (enabled && c.enabledWhen) {
            // A condition that fails to answer leaves its command disabled;
            // the failure itself is shown.
            bool yes = false;
            // The loop holds a reference into m_commands, so a condition must not add commands.
            runGuarded([&] { yes = c.enabledWhen(); });
            enabled = yes;
        }
        // Visibility follows the right alone: a command that is allowed but not possible now stays
        // in view, greyed.
        c.button->setVisible(ok);
        c.button->setEnabled(enabled);
    }
    // The row is validated or cancelled before the list comes back.
    m_pageTabs->setTabEnabled(0, !editing || !isRecordPageShown());
}

void RecordForm::onNoteFocus(std::function<void(bool)> handler)
{
    // The handler replaces any earlier one and is not told the present state, only the next
    // change.
    m_noteFocus = std::move(handler);
}

void RecordForm::noteFocusChanged(QWidget* now)
{
    // The application reports focus changes of all its windows, so widgets outside this form count
    // as no note. Moving from one note to another leaves the value true, and the handler is not
    // called.
    const bool note = now && isAncestorOf(now) && isNote(now);
    if (note == m_noteFocused)
        return;
    // This is stored before the call, so a handler that moves the focus itself comes back here
    // with the right state to compare.
    m_noteFocused = note;
    if (m_noteFocus)
        m_noteFocus(note);
}

// --- pages ---------------------------------------------------------------------------

void RecordForm::setPageCaptions(const QString& list, const QString& record)
{
    m_pageTabs->setTabText(0, list);
    m_pageTabs->setTabText(1, record);
}

void RecordForm::showListPage()
{
    m_pages->setCurrentWidget(m_listPage);
    // The refresh follows the switch because the list tab's state depends on which page is shown.
    updateCommands();
}

void RecordForm::showRecordPage()
{
    m_tabs->setCurrentIndex(0);
    m_pages->setCurrentWidget(m_recordPage);
    updateCommands();
}

bool RecordForm::isRecordPageShown() const
{
    return m_pages->currentWidget() == m_recordPage;
}

// --- fields ----------------------------------------------------------------------------

RecordPage* RecordForm::addTab(const QString& caption)
{
    // A page taller or wider than the window scrolls inside its tab: the
    // window never grows past the screen to show it, and the command bar
    // stays in reach.
    auto* scroll = new QScrollArea(m_tabs);
    scroll->setObjectName(QStringLiteral("Scroll_") + caption);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new RecordPage(this, scroll);
    scroll->setWidget(page);
    m_tabs->addTab(scroll, caption);
    return page;
}

void RecordForm::setTabsAtBottom(bool bottom)
{
    m_tabs->setTabPosition(bottom ? QTabWidget::South : QTabWidget::North);
}

DetailTab RecordForm::addDetailTab(const QString& caption, Dataset& dataset, const QString& gridName)
{
    return addDetailTab(m_tabs, caption, dataset, gridName);
}

DetailTab RecordForm::addDetailTab(QTabWidget* tabs, const QString& caption, Dataset& dataset,
                                   const QString& gridName)
{
    auto* page = new QWidget(tabs);
    page->setObjectName(QStringLiteral("Onglet_") + gridName);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* commands = new QHBoxLayout;
    commands->setContentsMargins(0, 0, 0, 0);
    commands->addStretch(1);
    layout->addLayout(commands);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(body, 1);
    auto* grid = new DataGrid(&dataset, page);
    grid->setObjectName(gridName);
    // With stretch 3 against the default 1 of beside(), the grid gets about three quarters of the
    // width next to one such widget.
    body->addWidget(grid, 3);
    tabs->addTab(page, caption);
    // One dataset may serve several tabs, or be the form's own, which the constructor already
    // follows. Following it again would run updateCommands() once more for each signal. The
    // destructor also relies on this list to disconnect.
    if (&dataset != m_dataset && std::find(m_details.begin(), m_details.end(), &dataset) == m_details.end()) {
        m_details.emplace_back(&dataset);
        followForCommands(dataset);
    }
    // The result only holds plain pointers to the widgets made here, so copies describe the same
    // tab and must not be used once the page is deleted.
    return DetailTab(this, page, commands, body, grid);
}

// --- DetailTab ---------------------------------------------------------------------------

DetailTab& DetailTab::column(const QString& field, const QString& caption, int width, const QStringList& pickList,
                             bool readOnly)
{
    // The columns are read, extended and set back as a whole, so calls made in sequence give the
    // columns in that order.
    QList<GridColumn> columns = m_grid->columns();
    columns.append({field, caption, width});
    m_grid->setColumns(columns);
    if (!pickList.isEmpty())
        m_grid->setPickList(field, pickList);
    if (readOnly)
        m_grid->setColumnReadOnly(field, true);
    return *this;
}

DetailTab& DetailTab::count(const QString& field)
{
    m_grid->setFooter(field, Summary::Count);
    return *this;
}

DetailTab& DetailTab::sum(const QString& field)
{
    m_grid->setFooter(field, Summary::Sum);
    return *this;
}

DetailTab& DetailTab::command(const CommandSpec& spec)
{
    // Here m_commands is the layout of the button row; the entry itself goes into the form's
    // vector of the same name.
    m_form->addRowCommand(m_page, m_commands, spec);
    return *this;
}

DetailTab& DetailTab::readOnly(bool readOnly)
{
    m_grid->setReadOnly(readOnly);
    return *this;
}

DetailTab& DetailTab::beside(QWidget* widget, int stretch)
{
    m_body->addWidget(widget, stretch);
    return *this;
}

QWidget* RecordForm::createEditor(const QString& fieldName)
{
    const int index = m_dataset->fieldIndex(fieldName);
    // A name the dataset does not have raises no error here: it gets a Text editor with a size of
    // 0.
    const db::FieldDef* f = index >= 0 ? &m_dataset->field(index) : nullptr;
    const Type type = f ? f->type : Type::Text;
    // The editor is created without a parent; the page's layout gives it one when
    // RecordPage::field() adds the row.
    QWidget* editor = nullptr;
    if (type == Type::Memo)
        editor = new QPlainTextEdit;
    else if (type == Type::Bool)
        editor = new QCheckBox;
    else if (type == Type::Blob)
        throw std::logic_error("RecordForm: no standard editor for the blob field " + fieldName.toStdString());
    else
        editor = createTypedEditor(type, f ? f->size : 0);
    editor->setObjectName(fieldName);
    editor->setProperty("dataField", fieldName);
    if (fieldName.endsWith(QStringLiteral("_AR"), Qt::CaseInsensitive))
        editor->setLayoutDirection(Qt::RightToLeft);
    return editor;
}

void RecordForm::registerEditor(const QString& fieldName, QWidget* editor)
{
    // A field may be registered twice; both entries are kept and editor() returns the first whose
    // widget still exists.
    m_editors.emplace_back(fieldName, editor);
    // The first field added becomes the one to focus, unless setFirstField() has already named
    // another.
    if (m_firstField.isEmpty())
        m_firstField = fieldName;
    m_binderStale = true;
}

QWidget* RecordForm::editor(const QString& fieldName) const
{
    for (const auto& [name, w] : m_editors)
        if (w && name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return w;
    return nullptr;
}

void RecordForm::setRequired(const QStringList& fields)
{
    m_required = fields;
}

void RecordForm::setFirstField(const QString& fieldName)
{
    m_firstField = fieldName;
}

void RecordForm::ensureBinder()
{
    if (!m_binderStale)
        return;
    // The old binder goes before the new one is built, so two never serve the same editors. Fields
    // added while the form is open are therefore bound at the next add or modify, not at once.
    delete m_binder;
    m_binder = new FieldBinder(m_recordPage, *m_dataset);
    m_binderStale = false;
    watchKeys();
}

// --- commands ----------------------------------------------------------------------------

void RecordForm::addRecord()
{
    // The binder must exist before append() changes the current row.
    ensureBinder();
    m_dataset->append();
    showRecordPage();
    // This comes after showRecordPage(), which goes back to the first tab: in the other order, a
    // field on the third tab would get the focus and then be hidden.
    focusField(m_firstField);
}

void RecordForm::modifyRecord()
{
    // Nothing to show when the list has no current row (empty, or hidden
    // by the find text).
    if (!m_grid->hasCurrentRow())
        return;
    ensureBinder();
    showRecordPage();
    focusField(m_firstField);
}

bool RecordForm::checkRequired()
{
    for (const QString& field : std::as_const(m_required)) {
        // The value comes from the dataset, not from the editor's text. A required field with no
        // editor still stops the validation, but the focus then stays where it was.
        if (isBlank(m_dataset->value(field))) {
            focusField(field);
            return false;
        }
    }
    return true;
}

void RecordForm::validateRecord()
{
    if (!m_dataset->isEditing())
        return;
    if (!checkRequired())
        return;
    // If this throws, the switch below is skipped: the record page stays up and the guard around
    // the command deals with the error.
    m_dataset->post();
    showListPage();
}

void RecordForm::cancelRecord()
{
    m_dataset->cancel();
    showListPage();
}

void RecordForm::deleteRecord()
{
    // This is tested before the question, so the user is not asked to confirm when no row is
    // current.
    if (!m_grid->hasCurrentRow())
        return;
    if (!Messages::confirmDeletion(m_confirmTwice))
        return;
    m_dataset->remove();
}

void RecordForm::focusField(const QString& fieldName)
{
    QWidget* w = editor(fieldName);
    if (!w)
        return;
    // The climb is needed because addTab() wraps its page in a scroll area: the tab is the scroll
    // area, some levels above the editor. indexOf() gives -1 for the widgets in between. Only the
    // record page's own tabs are searched, not a tab widget nested inside one.
    for (QWidget* p = w; p; p = p->parentWidget()) {
        const int tab = m_tabs->indexOf(p);
        if (tab >= 0) {
            m_tabs->setCurrentIndex(tab);
            break;
        }
    }
    m_pages->setCurrentWidget(m_recordPage);
    updateCommands();
    // The focus is set last, since a widget on a hidden tab or page cannot take it at once.
    w->setFocus(Qt::OtherFocusReason);
}

// --- events ---------------------------------------------------------------------------------

void RecordForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, such as a minimised window being restored.
    // Without this test the user would be sent back to the list in the middle of an edit.
    if (event->spontaneous())
        return;
    ensureBinder();
    // The guard ends with the opening, so the list page is still selected below if the dataset
    // fails to open.
    runGuarded([this] {
        if (!m_dataset->isActive())
            m_dataset->open();
    });
    m_tabs->setCurrentIndex(0);
    showListPage();
}

// Enter is watched on every editor of the record page.
void RecordForm::watchKeys()
{
    // This runs again after each rebuild of the binder. Qt keeps a single entry for a filter
    // installed twice on the same object, so a key is not handled twice.
    m_recordPage->installEventFilter(this);
    for (QWidget* w : m_recordPage->findChildren<QWidget*>())
        w->installEventFilter(this);
}

bool RecordForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Enter on the keypad carries KeypadModifier; masking it makes both keys count as plain,
        // while Shift+Enter or Ctrl+Enter still goes to the editor.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        auto* w = qobject_cast<QWidget*>(watched);
        if (enter && mods == Qt::NoModifier && w && !keepsEnter(w, this)) {
            focusNextChild();
            // The key is consumed, so neither the editor nor a default button of the dialog sees
            // it.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void RecordForm::keyPressEvent(QKeyEvent* event)
{
    // Escape belongs to the grid (cancelling a row's edit), never closes the
    // form with an edit pending.
    if (event->key() == Qt::Key_Escape) {
        // QDialog would turn this key into reject(), and so into done(), which cancels the edit.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void RecordForm::done(int result)
{
    // Fermer and the close box both reach this through reject(). Cancelling and closing are
    // guarded separately, so a failure in the first neither skips the second nor keeps the dialog
    // open. The pending edit is cancelled first, while the dataset is still open.
    if (m_dataset) {
        runGuarded([this] {
            if (m_dataset->isEditing())
                m_dataset->cancel();
        });
        if (m_closeDataset)
            runGuarded([this] { m_dataset->close(); });
    }
    QDialog::done(result);
}

} // namespace tulm::widgets
