#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>

class QFormLayout;
class QLineEdit;
class QPushButton;

namespace tulm::db {
class Dataset;
}

namespace tulm::widgets {

class FieldBinder;

// The shape shared by the small entry dialogs (the debtor file's and the back
// office's): captioned fields one under the other, "Valider" (OK) and "Annuler" (Cancel) at the
// bottom, Enter moving to the next field (except inside a multi-line note),
// and a closing check that can keep the dialog open however it is being
// closed (buttons, Escape, the window frame).
class DialogueSaisie : public QDialog {
    Q_OBJECT
public:
    ~DialogueSaisie() override;

    QPushButton* Valider;
    QPushButton* Annuler;

public Q_SLOTS:
    void done(int result) override;

protected:
    // objectName is the name of the global instance; the window title is the
    // dialog's caption.
    DialogueSaisie(QWidget* owner, const QString& objectName, const QString& caption);

    // Adds a captioned row; the widget takes objectName `name`. With a field
    // name the widget is bound to that field once lier() runs.
    QWidget* ajouter(const QString& caption, QWidget* widget, const QString& name, const QString& field = {});
    // Adds a captioned editor suited to the field's type, named after the
    // field and bound to it.
    QWidget* ajouterChamp(const QString& caption, const tulm::db::Dataset& dataset, const QString& field);
    // A new amount box named `name`, not yet in a row.
    static QLineEdit* boiteMontant(const QString& name);
    // Adds a captioned amount box (see ajouter).
    QLineEdit* ajouterMontant(const QString& caption, const QString& name, const QString& field = {});
    // Adds a row of several widgets (a value and its check box).
    void ajouterLigne(const QString& caption, const QList<QWidget*>& widgets);
    // Shows or hides a row added by ajouter() (the widget and its caption).
    void montrerLigne(QWidget* widget, bool visible);
    // A multi-line note that Enter leaves like any other field instead of
    // starting a new line in it.
    void noteSurUneLigne(QWidget* note);
    // Binds the fields added so far to the current row of the dataset.
    void lier(tulm::db::Dataset& dataset);
    FieldBinder* binder() const { return m_binder; }

    // Amount boxes that must hold an amount before the dialog may close, with
    // either result, checked in the order given.
    void exigerMontants(const QList<QLineEdit*>& editors);

    // Whether the dialog may close with this result; a refusal has already
    // told the user and focused the field concerned.
    virtual bool peutFermer(int result);
    // Focuses the widget (selecting a line edit's text) and refuses to close.
    bool refuser(QWidget* widget);

    // Showing the dialog focuses the first field that can be typed into
    // (check boxes, disabled and read-only fields are passed over), so that
    // what the user types first is not lost.
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QFormLayout* m_champs;
    FieldBinder* m_binder = nullptr;
    QList<QPointer<QLineEdit>> m_montantsExiges;
    // The amount box last left with text that is not an amount (the binder
    // then said so and put the field's value back), until a box takes the
    // focus again.
    QPointer<QLineEdit> m_quitteInvalide;
    QList<QPointer<QWidget>> m_notesSurUneLigne;
};

} // namespace tulm::widgets
