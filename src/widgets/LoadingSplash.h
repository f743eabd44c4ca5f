#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;
class QTimer;

namespace tulm::widgets {

// A row of dots running along a line, slowing down in the middle: the
// "busy" sign of the loading splash. It animates only while visible.
class ActivityDots : public QWidget {
    Q_OBJECT
public:
    explicit ActivityDots(QWidget* parent = nullptr);
    bool isRunning() const;
    QSize sizeHint() const override { return {120, 10}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QTimer* m_timer;
    int m_phase = 0;
};

// The small borderless "please wait" window shown around a long operation.
// Use it through AfficherChargement.
class LoadingSplash : public QWidget {
    Q_OBJECT
public:
    static constexpr int Width = 263;
    static constexpr int Height = 79;

    LoadingSplash();
    void setText(const QString& text); // shows "Loading: " + text
    ActivityDots* indicator() const { return m_dots; }

private:
    ActivityDots* m_dots;
    QLabel* m_label2;
    QProgressBar* m_progress;
};

// Shows (show true) the loading splash with "Loading: " + text, painted at
// once so that it is on screen before the caller's blocking work starts; or
// destroys it (show false, text ignored). Hiding when nothing is shown does
// nothing.
void AfficherChargement(bool show, const QString& text = {});

// The splash currently shown, or nullptr.
LoadingSplash* frmLoading();

} // namespace tulm::widgets
