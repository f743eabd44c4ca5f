#pragma once

#include "report/ReportLayout.h"

#include <QDialog>

#include <functional>
#include <vector>

class QLabel;
class QScrollArea;
class QToolButton;

namespace tulm::report {

// The preview window of a laid-out report (objectName "ReportPreview"): one
// page at a time in a scroll area, at a zoom; page navigation, print through
// the print dialog, export to PDF, XLSX or JPEG, close. Named controls:
// "Premiere", "Precedente", "Suivante", "Derniere" (navigation), "NumeroPage"
// ("Page n / N"), "ZoomMoins", "ZoomPlus", "LargeurPage", "PageEntiere",
// "Zoom" (the percentage), "PageImage" (the page shown), "Imprimer",
// "Exporter" (menu "ExportPdf", "ExportXlsx", "ExportJpeg"), "Fermer".
class ReportPreview : public QDialog {
    Q_OBJECT
public:
    // How the zoom follows the window: a fixed scale, or fitted to the
    // page's width or to the whole page whenever the window is resized.
    enum class ZoomMode { Fixed, FitWidth, WholePage };
    static constexpr double MinZoom = 0.1;
    static constexpr double MaxZoom = 4.0;
    static constexpr double ZoomStep = 1.25;
    static constexpr int JpegDpi = 150;

    // title: the window's caption, the PDF's title and the file name offered
    // when exporting.
    explicit ReportPreview(std::vector<LaidOutPage> pages, const QString& title = {}, QWidget* parent = nullptr);

    int pageCount() const { return int(m_pages.size()); }
    int currentPage() const { return m_current; } // 1-based; 0 when there is no page
    void goToPage(int number);                    // clamped to the pages

    double zoom() const { return m_zoom; }        // 1.0 = real size on the screen
    ZoomMode zoomMode() const { return m_mode; }
    void setZoom(double zoom);                    // clamped; a fixed zoom
    void zoomIn() { setZoom(m_zoom * ZoomStep); }
    void zoomOut() { setZoom(m_zoom / ZoomStep); }
    void fitWidth();
    void fitWholePage();

    // Asks the printer through the print dialog (run by ModalRunner) and prints.
    void printReport();
    // Ask the file through Messages::chooseSaveFile and write it; a cancelled
    // choice writes nothing. Errors are told through Messages.
    void exportPdfFile();
    void exportXlsxFile();
    void exportJpegFiles();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs an output action; its failure is told to the user, not thrown
    // through the event loop from a menu.
    template<class Action>
    void guarded(Action&& action);
    // Asks the file (suffix added when the user left it out); empty when cancelled.
    QString askFile(const QString& caption, const QString& suffix, const QString& filter);
    void exportTo(const QString& caption, const QString& suffix, const QString& filter,
                  const std::function<void(const QString&)>& write);
    void applyFit();
    void showPage();
    double screenPixelsPerMm() const;

    std::vector<LaidOutPage> m_pages;
    QString m_title;
    int m_current = 0;
    double m_zoom = 1.0;
    ZoomMode m_mode = ZoomMode::FitWidth;

    QScrollArea* m_scroll = nullptr;
    QLabel* m_image = nullptr;
    QLabel* m_pageLabel = nullptr;
    QLabel* m_zoomLabel = nullptr;
    QToolButton* m_first = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QToolButton* m_last = nullptr;
};

} // namespace tulm::report
