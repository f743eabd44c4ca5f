#pragma once

#include "db/Dataset.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

class QWidget;

namespace tulm::widgets {

// Ties the editors of a form to the fields of a dataset. Every child widget
// of the container that carries the dynamic property "dataField" (a field
// name) is bound: QLineEdit, QPlainTextEdit, QTextEdit (plain text),
// DateEdit (a null date shows empty), QDateTimeEdit, QTimeEdit, QCheckBox,
// QComboBox, QSpinBox, QDoubleSpinBox, and QLabel (display only). A combo
// box whose list is filled again shows the row's value again.
//
// The editors show the current row and follow the dataset's moves, state
// changes and re-reads. What the user types puts the dataset in edit (when
// browsing) and goes into the field. A value the field cannot hold (an
// amount that does not read as one) is reported through Messages when the
// editor is left, and the editor shows the field's value again. Editors are
// read-only while the dataset is closed, is a read-only query, or the field
// cannot be written; a text field's size is the editor's maximum length.
class FieldBinder : public QObject {
    Q_OBJECT
public:
    FieldBinder(QWidget* container, db::Dataset& dataset);
    ~FieldBinder() override;

    db::Dataset& dataset() const { return *m_dataset; }
    // The editor bound to a field (the first one), nullptr when none.
    QWidget* editor(QStringView field) const;
    // Shows the current row in every editor again.
    void refresh();

private:
    enum class Kind { LineEdit, PlainText, RichText, Date, DateTime, Time, Check, Combo, Spin, DoubleSpin, Label };
    struct Binding {
        QPointer<QWidget> widget;
        QString field;
        Kind kind = Kind::Label;
        bool disabledByBinder = false; // enabled state the binder took away
        bool invalidText = false;      // the line edit holds text the field refused
        bool typing = false;           // the user is typing in the line edit
        QVariant before;               // the field's value when the typing began
    };

    void bind(QWidget* widget, const QString& field);
    void connectEditor(size_t index);
    void show(Binding& b);
    void setReadOnly(Binding& b, bool readOnly);
    bool writable(const Binding& b) const;
    bool writable(int fieldIndex) const;
    // The user changed an editor: the dataset goes in edit and takes the value.
    // Returns false when the field refused the value.
    bool userChanged(size_t index, const QVariant& value, bool quiet);
    void lineEditFinished(size_t index);

    QPointer<db::Dataset> m_dataset;
    std::vector<Binding> m_bindings;
    int m_updating = 0;       // editors being filled from the dataset
    QWidget* m_source = nullptr; // the editor the user is changing
    bool m_reporting = false; // a refusal is being reported
};

} // namespace tulm::widgets
