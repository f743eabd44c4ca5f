#include "report/ReportPainter.h"

#include <QPainter>
#include <QTextOption>

#include <cmath>

namespace tulm::report {

namespace {

// Millimetres to the painter's logical unit (1/720 inch, the unit fonts are sized in).
constexpr double RefPerMm = ReportLayout::ReferenceDpi / 25.4;

QRectF ref(const QRectF& mm) { return {mm.x() * RefPerMm, mm.y() * RefPerMm, mm.width() * RefPerMm, mm.height() * RefPerMm}; }
QPointF ref(const QPointF& mm) { return mm * RefPerMm; }

QPen pen(const QColor& color, double widthMm)
{
    QPen p(color);
    p.setWidthF(widthMm * RefPerMm);
    p.setCapStyle(Qt::FlatCap);
    return p;
}

void paintText(QPainter& painter, const Primitive& p)
{
    const QRectF box = ref(p.rectMm);
    painter.save();
    painter.setClipRect(box, Qt::IntersectClip);
    painter.setFont(ReportLayout::referenceFont(p.font));
    painter.setPen(p.font.color);
    const double lineHeight = p.lineHeightMm * RefPerMm;
    const double block = lineHeight * double(p.lines.size());
    double top = box.top();
    if (p.alignment & Qt::AlignVCenter)
        top += (box.height() - block) / 2;
    else if (p.alignment & Qt::AlignBottom)
        top += box.height() - block;
    QTextOption option(Qt::Alignment(p.alignment & Qt::AlignHorizontal_Mask) | Qt::AlignAbsolute);
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(p.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    for (const QString& line : p.lines) {
        painter.drawText(QRectF(box.left(), top, box.width(), lineHeight), line, option);
        top += lineHeight;
    }
    painter.restore();
    if (p.frameSides == NoFrame)
        return;
    painter.setPen(pen(Qt::black, p.lineWidthMm));
    if (p.frameSides & FrameLeft)
        painter.drawLine(box.topLeft(), box.bottomLeft());
    if (p.frameSides & FrameTop)
        painter.drawLine(box.topLeft(), box.topRight());
    if (p.frameSides & FrameRight)
        painter.drawLine(box.topRight(), box.bottomRight());
    if (p.frameSides & FrameBottom)
        painter.drawLine(box.bottomLeft(), box.bottomRight());
}

} // namespace

void ReportPainter::paint(QPainter& painter, const LaidOutPage& page, double pixelsPerMm)
{
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.scale(pixelsPerMm / RefPerMm, pixelsPerMm / RefPerMm);
    painter.setBrush(Qt::NoBrush);
    for (const Primitive& p : page.items) {
        switch (p.kind) {
        case Primitive::Kind::Text:
            paintText(painter, p);
            break;
        case Primitive::Kind::Line:
            painter.setPen(pen(Qt::black, p.lineWidthMm));
            painter.drawLine(ref(p.lineMm.p1()), ref(p.lineMm.p2()));
            break;
        case Primitive::Kind::Rect:
            painter.setPen(pen(Qt::black, p.lineWidthMm));
            painter.drawRect(ref(p.rectMm));
            break;
        case Primitive::Kind::Image:
            painter.save();
            painter.setClipRect(ref(p.rectMm), Qt::IntersectClip);
            painter.drawImage(ref(p.imageRectMm), p.image);
            painter.restore();
            break;
        }
    }
    painter.restore();
}

QImage ReportPainter::render(const LaidOutPage& page, double dpi, const QColor& background)
{
    const double pxPerMm = dpi / 25.4;
    const QSize size(std::max(1, int(std::lround(page.sizeMm.width() * pxPerMm))),
                     std::max(1, int(std::lround(page.sizeMm.height() * pxPerMm))));
    QImage image(size, QImage::Format_RGB32);
    image.setDotsPerMeterX(int(std::lround(pxPerMm * 1000)));
    image.setDotsPerMeterY(int(std::lround(pxPerMm * 1000)));
    image.fill(background);
    QPainter painter(&image);
    paint(painter, page, pxPerMm);
    painter.end();
    return image;
}

} // namespace tulm::report
