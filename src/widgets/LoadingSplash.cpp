#include "widgets/LoadingSplash.h"

#include <QApplication>
#include <QEasingCurve>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>

namespace tulm::widgets {

namespace {

constexpr int DotCount = 5;
constexpr int StepsAcross = 60; // a dot crosses in 60 ticks of 25 ms
constexpr int DotSpacing = 4;   // ticks between two dots
constexpr int Cycle = StepsAcross + DotCount * DotSpacing + 10;

const QColor Cream(0xff, 0xfb, 0xf0);

// The splash's picture: a small database drum.
QPixmap drum()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor body(0x4a, 0x78, 0xb0);
    p.setPen(QPen(body.darker(150), 1));
    for (int level = 2; level >= 0; --level) {
        const int top = 4 + level * 8;
        p.setBrush(body.lighter(100 + level * 12));
        p.drawRect(QRectF(4.5, top + 3, 23, 8));
        p.drawEllipse(QRectF(4.5, top + 7, 23, 7));
        p.setBrush(body.lighter(150));
        p.drawEllipse(QRectF(4.5, top, 23, 7));
    }
    return pm;
}

QPointer<LoadingSplash> s_current;

} // namespace

ActivityDots::ActivityDots(QWidget* parent)
    : QWidget(parent), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("activityIndicator"));
    setFixedHeight(10);
    m_timer->setInterval(25);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_phase = (m_phase + 1) % Cycle;
        update();
    });
}

bool ActivityDots::isRunning() const { return m_timer->isActive(); }

void ActivityDots::showEvent(QShowEvent*) { m_timer->start(); }

void ActivityDots::hideEvent(QHideEvent*) { m_timer->stop(); }

void ActivityDots::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2f, 0x5f, 0x9e));
    const QEasingCurve curve(QEasingCurve::OutInCubic); // quick at the edges, slow in the middle
    const qreal d = height() - 4;
    for (int i = 0; i < DotCount; ++i) {
        const int local = m_phase - i * DotSpacing;
        if (local < 0 || local > StepsAcross)
            continue;
        const qreal x = curve.valueForProgress(qreal(local) / StepsAcross) * (width() - d);
        p.drawEllipse(QRectF(x, 2, d, d));
    }
}

LoadingSplash::LoadingSplash()
    // Not a Qt::SplashScreen: Qt runs the whole event loop, timers included,
    // when one is shown; AfficherChargement paints it more carefully.
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmLoading"));
    setFixedSize(Width, Height);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(2);
    panel->setAutoFillBackground(true);
    QPalette cream = panel->palette();
    cream.setColor(QPalette::Window, Cream);
    cream.setColor(QPalette::WindowText, Qt::black);
    panel->setPalette(cream);

    auto* picture = new QLabel(panel);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(drum());
    picture->setFixedSize(32, 32);

    m_dots = new ActivityDots(panel);

    auto* label1 = new QLabel(QStringLiteral("Chargement Data. Please Wait."), panel);
    label1->setObjectName(QStringLiteral("cxLabel1"));
    QFont bold = label1->font();
    bold.setBold(true);
    label1->setFont(bold);

    m_label2 = new QLabel(panel);
    m_label2->setObjectName(QStringLiteral("cxLabel2"));
    m_label2->setAlignment(Qt::AlignCenter);

    m_progress = new QProgressBar(panel);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_progress->setFixedHeight(8);
    m_progress->setTextVisible(false);
    m_progress->hide();

    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(8, 5, 8, 5);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);
    grid->addWidget(m_dots, 0, 1);
    grid->addWidget(picture, 0, 0, 4, 1, Qt::AlignVCenter);
    grid->addWidget(label1, 1, 1);
    grid->addWidget(m_label2, 2, 1);
    grid->addWidget(m_progress, 3, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(3, 1);

    auto* fill = new QGridLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(panel);
}

void LoadingSplash::setText(const QString& text) { m_label2->setText(QStringLiteral("Loading: ") + text); }

void AfficherChargement(bool show, const QString& text)
{
    if (!show) {
        // Take the reference first: destroying the window may run code that
        // looks at frmLoading().
        LoadingSplash* shown = s_current;
        s_current = nullptr;
        delete shown;
        return;
    }

    // A show while a splash is already up reuses that window with the new
    // text: callers pair each show with one hide, and a second window would
    // be orphaned by the moving reference and stay on screen for good.
    if (!s_current) {
        s_current = new LoadingSplash;
        // A splash still up when the program ends goes with it.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, s_current.data(), &QObject::deleteLater);
    }
    LoadingSplash* splash = s_current;
    splash->setText(text);
    if (const QScreen* screen = splash->screen()) {
        QRect r(QPoint(), splash->size());
        r.moveCenter(screen->availableGeometry().center());
        splash->move(r.topLeft());
    }
    splash->show();
    splash->raise();
    splash->repaint();
    // The caller blocks this thread as soon as we return: let the window
    // system map and paint the splash now. Input, sockets and timers wait,
    // so no command, timed alert or network handler starts behind the
    // caller's back (calls already queued do run).
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers
                                    | QEventLoop::X11ExcludeTimers);
}

LoadingSplash* frmLoading() { return s_current; }

} // namespace tulm::widgets
