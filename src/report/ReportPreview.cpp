/*
 * Shows a laid-out report one page at a time in a dialog, and sends the same pages to the printer
 * or to a PDF, XLSX or JPEG file. The view depends on the current page, the zoom mode and the zoom
 * factor: an action changes one of these, applyFit works out the factor for the fitted modes, and
 * showPage then renders the page through ReportPainter and refreshes the labels and buttons. That
 * order matters, as showPage uses the factor as it stands. Printing and exporting run inside
 * guarded, which turns an exception into a message.
 */
#include "report/ReportPreview.h"

#include "report/ReportExport.h"
#include "report/ReportPainter.h"
#include "widgets/Messages.h"
#include "widgets/ModalRunner.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace tulm::report {

namespace {

// Grey space left around the page inside the scroll area, in pixels.
constexpr int PageMargin = 12;

// Makes a flat text button owned by parent; when no tip is given, its text serves as the tooltip.
QToolButton* button(QWidget* parent, const QString& name, const QString& text, const QString& tip = {})
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(tip.isEmpty() ? text : tip);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(true);
    return b;
}

} // namespace

// Takes over the pages. An empty list is accepted: the dialog opens with printing and exporting
// disabled and no page drawn.
ReportPreview::ReportPreview(std::vector<LaidOutPage> pages, const QString& title, QWidget* parent)
    : QDialog(parent), m_pages(std::move(pages)), m_title(title)
{
    setObjectName(u"ReportPreview"_s);
    setWindowTitle(title.isEmpty() ? u"Aperçu"_s : title);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);
    resize(900, 700);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(2);
    auto* printButton = button(this, u"Imprimer"_s, u"Imprimer"_s);
    auto* exportButton = button(this, u"Exporter"_s, u"Exporter"_s);
    // Parented to the button because setMenu does not take ownership of the menu.
    auto* menu = new QMenu(exportButton);
    const auto addExport = [&](const QString& name, const QString& text, void (ReportPreview::*slot)()) {
        QAction* action = menu->addAction(text);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, slot);
    };
    addExport(u"ExportPdf"_s, u"PDF"_s, &ReportPreview::exportPdfFile);
    addExport(u"ExportXlsx"_s, u"XLSX"_s, &ReportPreview::exportXlsxFile);
    addExport(u"ExportJpeg"_s, u"JPEG"_s, &ReportPreview::exportJpegFiles);
    exportButton->setMenu(menu);
    exportButton->setPopupMode(QToolButton::InstantPopup);

    auto* zoomOutButton = button(this, u"ZoomMoins"_s, u"−"_s, u"Zoom arrière"_s);
    m_zoomLabel = new QLabel(this);
    m_zoomLabel->setObjectName(u"Zoom"_s);
    // Room for the widest expected text, so the buttons beside it do not shift as the number
    // changes.
    m_zoomLabel->setMinimumWidth(m_zoomLabel->fontMetrics().horizontalAdvance(u"0000 %"_s));
    m_zoomLabel->setAlignment(Qt::AlignCenter);
    auto* zoomInButton = button(this, u"ZoomPlus"_s, u"+"_s, u"Zoom avant"_s);
    auto* widthButton = button(this, u"LargeurPage"_s, u"Largeur de page"_s);
    auto* wholeButton = button(this, u"PageEntiere"_s, u"Page entière"_s);

    m_first = button(this, u"Premiere"_s, u"|◀"_s, u"Première page"_s);
    m_previous = button(this, u"Precedente"_s, u"◀"_s, u"Page précédente"_s);
    m_pageLabel = new QLabel(this);
    m_pageLabel->setObjectName(u"NumeroPage"_s);
    m_pageLabel->setAlignment(Qt::AlignCenter);
    m_pageLabel->setMinimumWidth(m_pageLabel->fontMetrics().horizontalAdvance(u"Page 0000 / 0000"_s));
    m_next = button(this, u"Suivante"_s, u"▶"_s, u"Page suivante"_s);
    m_last = button(this, u"Derniere"_s, u"▶|"_s, u"Dernière page"_s);
    auto* closeButton = button(this, u"Fermer"_s, u"Fermer"_s);

    for (QWidget* w : std::initializer_list<QWidget*>{printButton, exportButton})
        bar->addWidget(w);
    bar->addSpacing(12);
    for (QWidget* w : std::initializer_list<QWidget*>{zoomOutButton, m_zoomLabel, zoomInButton, widthButton, wholeButton})
        bar->addWidget(w);
    bar->addSpacing(12);
    for (QWidget* w : std::initializer_list<QWidget*>{m_first, m_previous, m_pageLabel, m_next, m_last})
        bar->addWidget(w);
    bar->addStretch();
    bar->addWidget(closeButton);

    // Created without a parent: setWidget below hands it to the scroll area, which then owns it.
    m_image = new QLabel;
    m_image->setObjectName(u"PageImage"_s);
    m_image->setAlignment(Qt::AlignCenter);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"Pages"_s);
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setWidget(m_image);
    // The filter goes on the viewport, whose size is the room the page really has once scroll bars
    // are taken off.
    m_scroll->viewport()->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(bar);
    layout->addWidget(m_scroll, 1);

    connect(printButton, &QToolButton::clicked, this, &ReportPreview::printReport);
    connect(zoomOutButton, &QToolButton::clicked, this, &ReportPreview::zoomOut);
    connect(zoomInButton, &QToolButton::clicked, this, &ReportPreview::zoomIn);
    connect(widthButton, &QToolButton::clicked, this, &ReportPreview::fitWidth);
    connect(wholeButton, &QToolButton::clicked, this, &ReportPreview::fitWholePage);
    connect(m_first, &QToolButton::clicked, this, [this] { goToPage(1); });
    connect(m_previous, &QToolButton::clicked, this, [this] { goToPage(m_current - 1); });
    connect(m_next, &QToolButton::clicked, this, [this] { goToPage(m_current + 1); });
    connect(m_last, &QToolButton::clicked, this, [this] { goToPage(pageCount()); });
    connect(closeButton, &QToolButton::clicked, this, &QDialog::reject);

    printButton->setEnabled(!m_pages.empty());
    exportButton->setEnabled(!m_pages.empty());
    // Page numbers start at 1, and 0 stands for no page. This has to be set before applyFit and
    // showPage, which use it to index the pages.
    m_current = m_pages.empty() ? 0 : 1;
    applyFit();
    showPage();
}

// Device-independent pixels per millimetre at 100 %: about 3.78 on a 96 dpi screen.
double ReportPreview::screenPixelsPerMm() const { return logicalDpiX() / 25.4; }

// Brings number into the valid range, so the previous and next buttons can pass the current page
// minus or plus one unchecked.
void ReportPreview::goToPage(int number)
{
    // Has to come before the clamp, which needs a lower bound no greater than its upper one.
    if (m_pages.empty())
        return;
    const int page = std::clamp(number, 1, pageCount());
    // Staying on the same page keeps the scroll position and saves a rendering.
    if (page == m_current)
        return;
    m_current = page;
    if (m_mode == ZoomMode::WholePage) // pages of one report may differ in size
        applyFit();
    showPage();
    m_scroll->verticalScrollBar()->setValue(0);
}

// Leaves the fitted modes, so resizing the window no longer changes the zoom until a fit is chosen
// again.
void ReportPreview::setZoom(double zoom)
{
    m_mode = ZoomMode::Fixed;
    m_zoom = std::clamp(zoom, MinZoom, MaxZoom);
    showPage();
}

void ReportPreview::fitWidth()
{
    // The mode goes first because applyFit reads it to choose its formula.
    m_mode = ZoomMode::FitWidth;
    applyFit();
    showPage();
}

void ReportPreview::fitWholePage()
{
    m_mode = ZoomMode::WholePage;
    applyFit();
    showPage();
}

// Works out m_zoom from the current page and the viewport but draws nothing; callers follow it
// with showPage. A fixed zoom is left as it is.
void ReportPreview::applyFit()
{
    if (m_mode == ZoomMode::Fixed || m_pages.empty())
        return;
    const QSizeF mm = m_pages[std::size_t(m_current - 1)].sizeMm;
    const QSize room = m_scroll->viewport()->size() - QSize(2 * PageMargin, 2 * PageMargin);
    // Fitting the width sets aside room for the vertical scroll bar a tall page brings up. With
    // 800 px of room, a 17 px bar and a 210 mm page at 96 dpi (about 794 px), the zoom is 783 /
    // 794, about 0.99.
    double zoom = (room.width() - (m_mode == ZoomMode::FitWidth ? m_scroll->verticalScrollBar()->sizeHint().width() : 0))
        / (mm.width() * screenPixelsPerMm());
    // The smaller ratio wins, so neither side overflows: if the width allows 0.9 and the height
    // 0.5, the zoom is 0.5.
    if (m_mode == ZoomMode::WholePage)
        zoom = std::min(zoom, room.height() / (mm.height() * screenPixelsPerMm()));
    // A very small viewport can make the room zero or negative; the clamp then gives MinZoom, and
    // the page may have to be scrolled.
    m_zoom = std::clamp(zoom, MinZoom, MaxZoom);
}

// Rebuilds the whole view from m_current and m_zoom, so it has to run after either of them
// changes.
void ReportPreview::showPage()
{
    m_pageLabel->setText(u"Page %1 / %2"_s.arg(m_current).arg(pageCount()));
    m_zoomLabel->setText(u"%1 %"_s.arg(qRound(m_zoom * 100)));
    m_first->setEnabled(m_current > 1);
    m_previous->setEnabled(m_current > 1);
    m_next->setEnabled(m_current < pageCount());
    m_last->setEnabled(m_current < pageCount());
    if (m_pages.empty()) {
        m_image->clear();
        return;
    }
    // Drawn at the screen's real pixel density so text stays sharp on a
    // high-density display.
    const double ratio = devicePixelRatioF();
    // Zoom 1.5 on a 96 dpi screen with a pixel ratio of 2 renders at 288 dpi.
    QImage image = ReportPainter::render(m_pages[std::size_t(m_current - 1)], m_zoom * logicalDpiX() * ratio);
    // Tells Qt the extra pixels are density, not size; without it the page would appear larger by
    // that ratio.
    image.setDevicePixelRatio(ratio);
    m_image->setPixmap(QPixmap::fromImage(image));
    // The scroll area is not set to resize its widget, so the label gets its size here, in
    // device-independent pixels, with the margin on both sides.
    m_image->resize(image.deviceIndependentSize().toSize() + QSize(2 * PageMargin, 2 * PageMargin));
}

// A fitted zoom follows the room the page has: the viewport's own resize
// (the window's comes before its layout has resized the scroll area).
bool ReportPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize && m_mode != ZoomMode::Fixed) {
        const double before = m_zoom;
        applyFit();
        // Redrawing resizes the label, which can show or hide a scroll bar and so resize the
        // viewport again. Skipping an unchanged zoom lets that chain end and avoids needless
        // rendering.
        if (!qFuzzyCompare(before, m_zoom))
            showPage();
    }
    return QDialog::eventFilter(watched, event);
}

// Runs action at once and shows the text of a standard exception in a message box, because
// exceptions must not travel through Qt's event handling.
template<class Action>
void ReportPreview::guarded(Action&& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        widgets::Messages::critical(QString::fromUtf8(e.what()));
    }
}

// Proposes a file name made from the title and returns the chosen path with its suffix, or an
// empty string when the user cancels. A title "Ventes 01/02" exported to PDF is proposed as
// "Ventes 01_02.pdf".
QString ReportPreview::askFile(const QString& caption, const QString& suffix, const QString& filter)
{
    QString name = m_title.trimmed().isEmpty() ? u"Rapport"_s : m_title.trimmed();
    // The title may hold characters no file name can.
    for (const QChar c : u"/\\:*?\"<>|"_s)
        name.replace(c, u'_');
    const QString path = widgets::Messages::instance().chooseSaveFile(caption, name + suffix, filter);
    return path.isEmpty() ? QString() : withSuffix(path, suffix);
}

void ReportPreview::printReport()
{
    guarded([this] {
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(m_title);
        // The dialog works on this printer object, so the choices made in it are already set when
        // print receives it.
        QPrintDialog dialog(&printer, this);
        dialog.setObjectName(u"Impression"_s);
        dialog.setMinMax(1, pageCount());
        dialog.setFromTo(1, pageCount());
        if (widgets::ModalRunner::run(dialog) == QDialog::Accepted)
            print(m_pages, printer);
    });
}

// The steps shared by the exports: ask for a path, then call write with it unless the user
// cancelled. Both run inside guarded, so an error while writing is reported too. Capturing by
// reference works because guarded calls the lambda before returning.
void ReportPreview::exportTo(const QString& caption, const QString& suffix, const QString& filter,
                             const std::function<void(const QString&)>& write)
{
    guarded([&] {
        const QString path = askFile(caption, suffix, filter);
        if (!path.isEmpty())
            write(path);
    });
}

void ReportPreview::exportPdfFile()
{
    exportTo(u"Exporter en PDF"_s, u".pdf"_s, u"Document PDF (*.pdf)"_s,
             [this](const QString& path) { exportPdf(m_pages, path, m_title); });
}

void ReportPreview::exportXlsxFile()
{
    exportTo(u"Exporter en XLSX"_s, u".xlsx"_s, u"Classeur Excel (*.xlsx)"_s,
             [this](const QString& path) { exportXlsx(m_pages, path); });
}

void ReportPreview::exportJpegFiles()
{
    // JPEG pages are pixels, so this export also passes a resolution.
    exportTo(u"Exporter en JPEG"_s, u".jpg"_s, u"Image JPEG (*.jpg)"_s,
             [this](const QString& path) { exportJpeg(m_pages, path, JpegDpi); });
}

} // namespace tulm::report
