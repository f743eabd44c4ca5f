#pragma once

#include "db/Dataset.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <vector>

class QAbstractButton;
class QFormLayout;
class QHBoxLayout;
class QStackedWidget;
class QTabBar;
class QTabWidget;
class QToolButton;

namespace tulm::widgets {

class DataGrid;
class FieldBinder;
class RecordForm;

// A command of a form: the button's object name and caption, what it does,
// the right that allows it (a name the form's rights lookup answers; empty:
// allowed to everyone) and the condition under which it is enabled (empty:
// always), asked again whenever the form refreshes its commands (at every
// change of the row too: keep it to reading values, no query).
struct CommandSpec {
    QString name;
    QString caption;
    std::function<void()> action;
    QString right;
    std::function<bool()> enabledWhen;
};

// One tab of a record page (or a titled group inside one): a column of
// captioned editors built from the dataset's fields.
class RecordPage : public QWidget {
    Q_OBJECT
public:
    // Adds the editor that suits the field's type: a line edit for text (as
    // long as the field), a right-aligned line edit for amounts, a date
    // editor "dd/MM/yyyy" for dates, a check box for Bool, a multi-line note
    // for Memo, a spin box for integers. Its objectName is the field name and
    // its "dataField" property binds it to the field. Fields whose name ends
    // with "_AR" (Arabic twins) are edited right to left.
    RecordPage& field(const QString& fieldName, const QString& caption);
    // A widget of the form's own, on a row of its own or with a caption; it
    // is bound too when it carries a "dataField" property.
    RecordPage& widget(QWidget* widget);
    RecordPage& widget(const QString& caption, QWidget* widget);
    // A titled group of fields inside this page (the group box is the
    // returned page's parent widget).
    RecordPage* group(const QString& title);

private:
    friend class RecordForm;
    RecordPage(RecordForm* form, QWidget* parent);
    void adopt(QWidget* widget);

    RecordForm* m_form;
    QFormLayout* m_layout;
};

// A tab of the record page (or of another tab widget of the form) that
// shows a detail dataset: a row of commands over a grid. Built by
// RecordForm::addDetailTab, then described call by call:
//
//     DataGrid* g = addDetailTab(u"Paiement"_s, Debiteur_Paiement, u"G_Debiteur_Paiement"_s)
//                       .column(u"Num_Paiement"_s, u"N°"_s, 40)
//                       .column(u"Mode_reglement"_s, u"Mode_reglement"_s, 0, modes)
//                       .count(u"Num_Paiement"_s)
//                       .sum(u"Montant"_s)
//                       .command({u"Debiteur_Paiement_Cree"_s, u"Créé"_s, [this] { CreeClick(); },
//                                 u"Debiteur_Paiement_Cree"_s, [this] { return peutCreer(); }});
//
// The commands are push buttons in the row above the grid; the form knows
// them as its own (command(), setCommandAllowed(), setCommandCondition(),
// refreshCommands()): hidden without their right, enabled by their condition,
// disabled while they have no action. Unlike the command bar they do not
// wait for the form's row to be validated. The conditions are asked again
// when the detail's state or current row changes too.
class DetailTab {
public:
    // A column: its caption (empty: the field's label), a fixed width in
    // pixels (0: sized to its contents), a pick list (a combo-box editor)
    // and whether it is read-only.
    DetailTab& column(const QString& field, const QString& caption, int width = 0, const QStringList& pickList = {},
                      bool readOnly = false);
    DetailTab& count(const QString& field);
    DetailTab& sum(const QString& field);
    DetailTab& command(const CommandSpec& spec);
    // The grid is read-only (no cell edited in place).
    DetailTab& readOnly(bool readOnly = true);
    // A widget of the window's own beside the grid (an observation panel...).
    DetailTab& beside(QWidget* widget, int stretch = 1);

    DataGrid* grid() const { return m_grid; }
    QWidget* page() const { return m_page; }
    operator DataGrid*() const { return m_grid; }

private:
    friend class RecordForm;
    DetailTab(RecordForm* form, QWidget* page, QHBoxLayout* commands, QHBoxLayout* body, DataGrid* grid)
        : m_form(form), m_page(page), m_commands(commands), m_body(body), m_grid(grid) {}

    RecordForm* m_form;
    QWidget* m_page;
    QHBoxLayout* m_commands;
    QHBoxLayout* m_body;
    DataGrid* m_grid;
};

// The base of every register form: a list page (a grid of the dataset) and a
// record page (tabs of editors bound to the dataset's current row), with the
// command bar "Fermer", "Ajouter", "Modifier", "Valider", "Annuler",
// "Supprimer" and the form's own commands.
//
// - "Ajouter" appends a row and shows the record page on its first tab, the
//   first field focused; "Modifier" (or a double click on the list) shows the
//   current row there: editing starts when the user changes a field.
// - "Valider" checks the required fields in the order the form declared
//   them: the first empty one (blank once trimmed) gets the focus, its tab
//   shown, and validation stops without a message; otherwise the row is
//   posted and the list comes back. "Annuler" cancels and shows the list.
// - "Supprimer" asks "Confirmez la Suppression ?" twice (once when the form
//   asks for a single confirmation) and deletes after a yes to each.
// - While the row is edited or inserted only "Valider" and "Annuler" are
//   enabled (and the list page cannot be chosen); otherwise every command
//   but those two. A command the user has no right to is hidden.
// - Enter moves to the next field as Tab does, except inside a multi-line
//   note where it starts a new line. Escape does not close the form.
// - Commands run guarded: a refusal (Abort) is silent, an error is shown.
// - Showing the form opens the dataset when it is closed and selects the
//   list page and the first tab. Closing the form cancels a pending edit
//   without asking (the user closed without validating), then closes the
//   dataset unless the owner keeps it open (setCloseDatasetOnClose).
class RecordForm : public QDialog {
    Q_OBJECT
public:
    RecordForm(QWidget* owner, db::Dataset& dataset);
    ~RecordForm() override;

    db::Dataset& dataset() const { return *m_dataset; }
    DataGrid* grid() const { return m_grid; }

    // --- pages ---------------------------------------------------------------
    void setPageCaptions(const QString& list, const QString& record);
    QStackedWidget* pages() const { return m_pages; }
    QTabWidget* recordTabs() const { return m_tabs; }
    void showListPage();
    void showRecordPage(); // on its first tab
    bool isRecordPageShown() const;

    // The record page's tabs above (default) or below its pages.
    void setTabsAtBottom(bool bottom);

    // --- fields ------------------------------------------------------------------
    // A tab of editors; it scrolls when the window is too small for it.
    RecordPage* addTab(const QString& caption);
    // A tab of a detail dataset: commands over a grid named `gridName`,
    // added to the record page's tabs or to `tabs` (a tab widget the form
    // placed inside one of them).
    DetailTab addDetailTab(const QString& caption, db::Dataset& dataset, const QString& gridName);
    DetailTab addDetailTab(QTabWidget* tabs, const QString& caption, db::Dataset& dataset, const QString& gridName);
    // The editor bound to a field (the first one), nullptr when none.
    QWidget* editor(const QString& fieldName) const;
    // The fields Valider requires, in the order it checks them.
    void setRequired(const QStringList& fields);
    // The field focused by Ajouter and Modifier (default: the first field added).
    void setFirstField(const QString& fieldName);

    // --- commands -------------------------------------------------------------------
    // A command of the form's own, added to the command bar.
    QAbstractButton* addCommand(const QString& objectName, const QString& caption, std::function<void()> action);
    QAbstractButton* addCommand(const CommandSpec& spec);
    // The command of that name (the bar's or a detail tab's), nullptr when none.
    QAbstractButton* command(const QString& objectName) const;
    // Gives a standard command the component name a form uses for it (the
    // client register's "Ajouter" is `Client_Ajoutter`); rights and tests
    // then find it by that name.
    //
    // These calls name a command that must exist: a name the form does not
    // have is a fault of the form's code and throws std::logic_error naming
    // it (and asserts in a debug build).
    void renameCommand(const QString& objectName, const QString& newObjectName);
    // Ties a command to a right: a command not allowed is hidden and never runs.
    void setCommandAllowed(const QString& objectName, bool allowed);
    // Ties a command to a right by its name, answered by the rights lookup.
    // A command with a right and no lookup to answer it is not allowed.
    void setCommandRight(const QString& objectName, const QString& right);
    // The condition under which a command is enabled (empty: always).
    void setCommandCondition(const QString& objectName, std::function<bool()> enabledWhen);
    bool isCommandAllowed(const QString& objectName) const;
    // How the form learns the current user's rights, by name.
    void setRights(std::function<bool(const QString&)> lookup);
    // Asks the rights and the conditions of every command again. The form
    // does so itself after each change of state, page or row; a window calls
    // it when something else its conditions read has changed.
    void refreshCommands();
    // "Supprimer" asks twice (default) or once.
    void setDoubleDeleteConfirmation(bool twice) { m_confirmTwice = twice; }
    void setCloseDatasetOnClose(bool close) { m_closeDataset = close; }

    // Told whenever a multi-line note of the form gains (true) or loses
    // (false) the focus.
    void onNoteFocus(std::function<void(bool)> handler);

protected:
    // The standard commands; a form overrides them to add its own steps.
    virtual void addRecord();
    virtual void modifyRecord();
    virtual void validateRecord();
    virtual void cancelRecord();
    virtual void deleteRecord();

    // False, with the first empty required field focused, when one is empty.
    bool checkRequired();
    // Shows the record page on the field's tab and focuses it (nothing when
    // the form has no editor for it).
    void focusField(const QString& fieldName);

    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public Q_SLOTS:
    void done(int result) override;

private:
    friend class RecordPage;
    friend class DetailTab;
    struct Command {
        QPointer<QAbstractButton> button;
        bool allowed = true;
        bool whileEditing = false; // enabled only while the row is edited
        bool inBar = true;         // the command bar's (else a detail tab's)
        bool hasAction = true;
        QString right;
        std::function<bool()> enabledWhen;
    };

    QToolButton* makeCommand(const QString& objectName, const QString& caption, const QIcon& icon,
                             std::function<void()> action, bool whileEditing);
    void connectCommand(QAbstractButton* button, std::function<void()> action);
    void followForCommands(db::Dataset& dataset);
    QAbstractButton* addRowCommand(QWidget* parent, QHBoxLayout* row, const CommandSpec& spec);
    Command& existingCommand(const QString& objectName);
    bool allowed(const Command& c) const;
    QWidget* createEditor(const QString& fieldName);
    void registerEditor(const QString& fieldName, QWidget* editor);
    void updateCommands();
    void ensureBinder();
    void watchKeys();
    void noteFocusChanged(QWidget* now);

    QPointer<db::Dataset> m_dataset;
    DataGrid* m_grid = nullptr;
    QStackedWidget* m_pages = nullptr;
    QTabBar* m_pageTabs = nullptr;
    QWidget* m_listPage = nullptr;
    QWidget* m_recordPage = nullptr;
    QTabWidget* m_tabs = nullptr;
    QHBoxLayout* m_commandBar = nullptr;
    std::vector<Command> m_commands;
    std::vector<std::pair<QString, QPointer<QWidget>>> m_editors; // in the order they were added
    QStringList m_required;
    QString m_firstField;
    FieldBinder* m_binder = nullptr;
    bool m_binderStale = true;
    bool m_confirmTwice = true;
    bool m_closeDataset = true;
    bool m_noteFocused = false;
    std::function<void(bool)> m_noteFocus;
    std::function<bool(const QString&)> m_rights;
    std::vector<QPointer<db::Dataset>> m_details; // datasets of the detail tabs
};

} // namespace tulm::widgets
