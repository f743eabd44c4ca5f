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

    // --- fields ------------------------------------------------------------------
    RecordPage* addTab(const QString& caption);
    // The editor bound to a field (the first one), nullptr when none.
    QWidget* editor(const QString& fieldName) const;
    // The fields Valider requires, in the order it checks them.
    void setRequired(const QStringList& fields);
    // The field focused by Ajouter and Modifier (default: the first field added).
    void setFirstField(const QString& fieldName);

    // --- commands -------------------------------------------------------------------
    // A command of the form's own, added to the command bar.
    QAbstractButton* addCommand(const QString& objectName, const QString& caption, std::function<void()> action);
    QAbstractButton* command(const QString& objectName) const;
    // Gives a standard command the component name a form uses for it (the
    // client register's "Ajouter" is `Client_Ajoutter`); rights and tests
    // then find it by that name.
    void renameCommand(const QString& objectName, const QString& newObjectName);
    // Ties a command to a right: a command not allowed is hidden and never runs.
    void setCommandAllowed(const QString& objectName, bool allowed);
    bool isCommandAllowed(const QString& objectName) const;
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
    struct Command {
        QPointer<QToolButton> button;
        bool allowed = true;
        bool whileEditing = false; // enabled only while the row is edited
    };

    QToolButton* makeCommand(const QString& objectName, const QString& caption, const QIcon& icon,
                             std::function<void()> action, bool whileEditing);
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
};

} // namespace tulm::widgets
