/*
 * Draws the primitives of a laid-out page with QPainter, either on a painter the caller supplies
 * or on a new image. Control enters at paint, directly or through render, which sizes an image
 * from the page and calls paint on it. There the painter is scaled so that everything below works
 * in 1/720 inch units, and each primitive goes to the code for its kind, in list order, so later
 * items cover earlier ones. Positions and line breaks come from the layout stage; only the rich
 * text is laid out again here.
 */
#include "report/ReportPainter.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextDocument>
#include <QTextOption>

#include <cmath>

namespace tulm::report {

namespace {

// Millimetres to the painter's logical unit (1/720 inch, the unit fonts are sized in).
constexpr double RefPerMm = ReportLayout::ReferenceDpi / 25.4;

// Converts a millimetre box to logical units, about 28.35 per millimetre: a box 10 mm wide becomes
// about 283 units.
QRectF ref(const QRectF& mm) { return {mm.x() * RefPerMm, mm.y() * RefPerMm, mm.width() * RefPerMm, mm.height() * RefPerMm}; }
QPointF ref(const QPointF& mm) { return mm * RefPerMm; }

QPen pen(const QColor& color, double widthMm)
{
    QPen p(color);
    p.setWidthF(widthMm * RefPerMm);
    // Flat caps end a line exactly at its end points; QPen's default square cap would lengthen
    // each end by half the pen width.
    p.setCapStyle(Qt::FlatCap);
    return p;
}

void paintFrame(QPainter& painter, const Primitive& p);

void paintText(QPainter& painter, const Primitive& p)
{
    const QRectF box = ref(p.rectMm);
    painter.save();
    // Intersecting keeps a clip the caller has already set; replacing it would let text paint
    // outside that area.
    painter.setClipRect(box, Qt::IntersectClip);
    painter.setFont(ReportLayout::referenceFont(p.font));
    painter.setPen(p.font.color);
    const double lineHeight = p.lineHeightMm * RefPerMm;
    const double block = lineHeight * double(p.lines.size());
    // The lines move as one block. Two lines of 4 mm centred in a 10 mm box start 1 mm down; a
    // block taller than the box gets a negative offset, so the clip cuts it at both ends.
    double top = box.top();
    if (p.alignment & Qt::AlignVCenter)
        top += (box.height() - block) / 2;
    else if (p.alignment & Qt::AlignBottom)
        top += box.height() - block;
    // AlignAbsolute keeps left and right as given; without it Qt would mirror them for
    // right-to-left text.
    QTextOption option(Qt::Alignment(p.alignment & Qt::AlignHorizontal_Mask) | Qt::AlignAbsolute);
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(p.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    for (const QString& line : p.lines) {
        painter.drawText(QRectF(box.left(), top, box.width(), lineHeight), line, option);
        top += lineHeight;
    }
    painter.restore();
    // The frame comes after restore because the text clip would cut off the outer half of its
    // strokes, which are centred on the box edges.
    paintFrame(painter, p);
}

// Leaves its pen set on the painter, so code that draws after it has to choose its own.
void paintFrame(QPainter& painter, const Primitive& p)
{
    const QRectF box = ref(p.rectMm);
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

void paintRichText(QPainter& painter, const Primitive& p)
{
    const QRectF box = ref(p.rectMm);
    // Built with the box's width, so the text wraps at the box's edges.
    const auto doc = ReportLayout::richText(p.text, p.font, p.rectMm.width());
    painter.save();
    painter.setClipRect(box, Qt::IntersectClip);
    painter.translate(box.topLeft());
    QAbstractTextDocumentLayout::PaintContext context;
    // This is the colour of text whose markup sets none of its own.
    context.palette.setColor(QPalette::Text, p.font.color);
    // The clip is in the document's coordinates, whose origin the translate has just put at the
    // box's corner.
    context.clip = QRectF(QPointF(0, 0), box.size());
    doc->documentLayout()->draw(&painter, context);
    painter.restore();
    paintFrame(painter, p);
}

void paintBarcode(QPainter& painter, const Primitive& p)
{
    const QRectF box = ref(p.rectMm);
    painter.save();
    painter.setClipRect(box, Qt::IntersectClip);
    if (!p.error.isEmpty()) {
        // Data the code cannot hold: a crossed red box that says why, never a wrong code.
        const QColor red(0xc0, 0x20, 0x20);
        painter.fillRect(box, QColor(0xfd, 0xec, 0xec));
        painter.setPen(pen(red.lighter(150), 0.2));
        painter.drawLine(box.topLeft(), box.bottomRight());
        painter.drawLine(box.topRight(), box.bottomLeft());
        painter.setPen(pen(red, 0.3));
        painter.drawRect(box);
        FontSpec small;
        // A quarter of the box height in millimetres, taken as points: 20 mm gives 5 pt, while 10
        // mm and 40 mm stop at the limits of 4 and 7 pt.
        small.sizePt = std::clamp(p.rectMm.height() / 4, 4.0, 7.0);
        painter.setFont(ReportLayout::referenceFont(small));
        QTextOption option(Qt::AlignCenter);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        painter.drawText(box.adjusted(RefPerMm, RefPerMm, -RefPerMm, -RefPerMm), p.error, option);
        painter.restore();
        return;
    }
    painter.translate(box.topLeft());
    // Without a pen each bar has exactly its coded width; an outline would thicken the bars and
    // narrow the gaps a scanner reads.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (const QRectF& bar : p.bars)
        painter.drawRect(ref(bar));
    for (const BarcodeShape::Label& label : p.labels) {
        FontSpec spec;
        // Millimetres to points, at least 1 pt: a 3 mm label is set at about 8.5 pt.
        spec.sizePt = std::max(1.0, label.size * 72 / 25.4);
        const QFont font = ReportLayout::referenceFont(spec);
        painter.setFont(font);
        painter.setPen(Qt::black);
        const double width = QFontMetricsF(font).horizontalAdvance(label.text);
        // Drawing at a point puts the text's baseline there, so the alignment has to be done by
        // shifting x by the measured width.
        QPointF at = ref(label.pos);
        if (label.align & Qt::AlignHCenter)
            at.rx() -= width / 2;
        else if (label.align & Qt::AlignRight)
            at.rx() -= width;
        painter.drawText(at, label.text);
    }
    painter.restore();
}

} // namespace

void ReportPainter::paint(QPainter& painter, const LaidOutPage& page, double pixelsPerMm)
{
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // Makes one logical unit the right number of device pixels: at 300 dpi the factor is 300 /
    // 720, about 0.417.
    painter.scale(pixelsPerMm / RefPerMm, pixelsPerMm / RefPerMm);
    // Rectangles are outlines: with a brush left by the caller they would be filled and hide what
    // was painted before them.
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
        case Primitive::Kind::RichText:
            paintRichText(painter, p);
            break;
        case Primitive::Kind::Barcode:
            paintBarcode(painter, p);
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
    // An A4 page of 210 x 297 mm at 300 dpi gives 2480 x 3508 pixels. The minimum of 1 keeps a
    // tiny page from making a null image, which no painter can open.
    const double pxPerMm = dpi / 25.4;
    const QSize size(std::max(1, int(std::lround(page.sizeMm.width() * pxPerMm))),
                     std::max(1, int(std::lround(page.sizeMm.height() * pxPerMm))));
    QImage image(size, QImage::Format_RGB32);
    image.setDotsPerMeterX(int(std::lround(pxPerMm * 1000)));
    image.setDotsPerMeterY(int(std::lround(pxPerMm * 1000)));
    // A new QImage holds uninitialised pixels, and paint leaves the background alone.
    image.fill(background);
    QPainter painter(&image);
    paint(painter, page, pxPerMm);
    // Drawing has to be finished before the image is handed back.
    painter.end();
    return image;
}

} // namespace tulm::report
