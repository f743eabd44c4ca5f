#pragma once

#include "report/ReportLayout.h"

#include <QColor>
#include <QImage>

class QPainter;

namespace tulm::report {

// Paints laid-out pages. The preview, the printer and the PDF and JPEG
// exports all go through here, so every output shows the same layout.
class ReportPainter {
public:
    // Paints page with its top-left paper corner at the painter's current
    // origin, pixelsPerMm device pixels per millimetre (a printer or
    // QPdfWriter: resolution() / 25.4; a 96 dpi screen at 100 %: 96 / 25.4).
    // The painter's state is restored afterwards. The background is not
    // painted (a printer's paper is white already).
    static void paint(QPainter& painter, const LaidOutPage& page, double pixelsPerMm);

    // The page as an image at dpi dots per inch on background (JPEG export,
    // preview thumbnails).
    static QImage render(const LaidOutPage& page, double dpi, const QColor& background = Qt::white);
};

} // namespace tulm::report
