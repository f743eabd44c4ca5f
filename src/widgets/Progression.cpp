/*
 * Shows the progress of a blocking task without giving control back to the main event loop. The
 * task calls avancer(), which limits how often it draws, has montrer() fill the bar and label,
 * then lets pending input through. A click on the button arrives in reject() during that input and
 * sets m_annulee, which the same avancer() call then returns to the task as false. After that
 * montrer() leaves the widgets alone, so the stop message stays on screen.
 */
#include "widgets/Progression.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tulm::widgets {

Progression::Progression(const QString& texte, Mesure mesure, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_mesure(mesure)
{
    setObjectName(u"Progression"_s);
    setWindowTitle(texte);
    setWindowModality(Qt::ApplicationModal);
    Texte = new QLabel(texte);
    Texte->setObjectName(u"Texte"_s);
    Detail = new QLabel;
    Detail->setObjectName(u"Detail"_s);
    Barre = new QProgressBar;
    Barre->setObjectName(u"Barre"_s);
    Barre->setTextVisible(false);
    Barre->setMinimumWidth(360);
    Annuler = new QPushButton(u"Annuler"_s);
    Annuler->setObjectName(u"Annuler"_s);
    Annuler->setAutoDefault(false);
    connect(Annuler, &QPushButton::clicked, this, &Progression::reject);

    auto* bas = new QHBoxLayout;
    bas->addStretch();
    bas->addWidget(Annuler);
    auto* page = new QVBoxLayout(this);
    page->addWidget(Texte);
    page->addWidget(Barre);
    page->addWidget(Detail);
    page->addLayout(bas);
}

void Progression::reject()
{
    // The task stops at its next step and then takes the window down.
    if (m_annulee)
        return;
    // The base reject() is not called, so the dialog stays visible while the task winds down.
    m_annulee = true;
    Annuler->setEnabled(false);
    Detail->setText(u"Arrêt demandé…"_s);
}

void Progression::montrer(qint64 fait, qint64 total)
{
    if (m_annulee)
        return;
    if (total <= 0) {
        // A range of 0 to 0 is Qt's busy indicator; returning here also keeps a zero total out of
        // the divisions below.
        Barre->setRange(0, 0);
        Detail->setText(m_mesure == Mesure::Nombre ? QLocale(QLocale::French).toString(fait) : QString());
        return;
    }
    // The bar counts in thousandths: an int holds any total that way.
    Barre->setRange(0, 1000);
    // Clamping first keeps the result within 0 to 1000: 250 of 2000 gives 250000 / 2000 = 125.
    Barre->setValue(int(std::clamp<qint64>(fait, 0, total) * 1000 / total));
    const QLocale fr(QLocale::French);
    Detail->setText(m_mesure == Mesure::Nombre
                        ? u"%1 sur %2"_s.arg(fr.toString(fait), fr.toString(total))
                        : u"%1 %"_s.arg(std::clamp<qint64>(fait, 0, total) * 100 / total));
}

bool Progression::avancer(qint64 fait, qint64 total)
{
    // The last step skips the interval test, so 100 of 100 is drawn even 5 ms after 99.
    const bool fin = total > 0 && fait >= total;
    if (m_montree && !fin && m_depuis.isValid() && m_depuis.elapsed() < IntervalleMs)
        return !m_annulee;
    montrer(fait, total);
    if (!m_montree) {
        m_montree = true;
        show();
        raise();
    }
    repaint();
    // Input reaches this window only (it is modal): its button, Escape, the
    // close box. Timers and sockets wait for the task to end.
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers);
    m_depuis.start();
    return !m_annulee;
}

} // namespace tulm::widgets
