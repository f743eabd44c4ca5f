#pragma once

#include <QColor>
#include <QDialog>

class QComboBox;
namespace tulm::widgets {
class DateEdit;
}
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;
class QToolButton;

// The appointment dialog of the calendar: day, start and end times, subject,
// remarks and colour. It only collects the values; the calendar writes them.
class TF_Ajoutter_Rondi_veau : public QDialog {
    Q_OBJECT
public:
    explicit TF_Ajoutter_Rondi_veau(QWidget* owner = nullptr);

    tulm::widgets::DateEdit* DATAP;      // "Jour"; empty after Delete
    QToolButton* Aujourdhui;
    QTimeEdit* T_debut;    // "Debut"
    QTimeEdit* T_FIN;      // "Fin"
    QLineEdit* Caption1;   // "Objet"
    QPlainTextEdit* M_message; // "Observation"
    QComboBox* c_color;
    QPushButton* Valider;
    QPushButton* Annuler;

    // The day typed, invalid when the box is empty.
    QDate jour() const;
    void setJour(const QDate& day);
    QColor couleur() const;
    void setCouleur(const QColor& color);

    // The colours offered, yellow first (the default).
    static const QList<std::pair<QString, QColor>>& couleurs();

public Q_SLOTS:
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
