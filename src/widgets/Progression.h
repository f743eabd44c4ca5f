#pragma once

#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tulm::widgets {

// The window over a long task run on the caller's thread: what is being
// done, how far it has got and an "Annuler" button. While it is up it is
// modal to the whole program, so that nothing else starts behind the task.
// The task calls avancer() as it goes: the window repaints and its button is
// read, without running timers or network handlers behind the caller's back
// (as the loading splash). Escape and the close box ask to stop as the
// button does; the window goes when the object is destroyed.
class Progression : public QDialog {
    Q_OBJECT
public:
    // How the progress reads: a count ("12 000 sur 100 000") or a share of
    // the whole ("45 %").
    enum class Mesure { Nombre, Part };

    Progression(const QString& texte, Mesure mesure, QWidget* parent = nullptr);

    // Shows `fait` of `total` (a total of 0 or less: not known yet); true
    // as long as the user has not asked to stop.
    bool avancer(qint64 fait, qint64 total);
    bool annulee() const { return m_annulee; }

    QLabel* Texte;
    QLabel* Detail;
    QProgressBar* Barre;
    QPushButton* Annuler;

    // How often the window is repainted during the task, at most.
    static constexpr int IntervalleMs = 100;

public Q_SLOTS:
    void reject() override;

private:
    void montrer(qint64 fait, qint64 total);

    Mesure m_mesure;
    bool m_annulee = false;
    bool m_montree = false;
    QElapsedTimer m_depuis;
};

} // namespace tulm::widgets
