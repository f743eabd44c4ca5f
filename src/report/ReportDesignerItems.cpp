/*
 * Draws the bands and items of a report template on the designer's scene and turns mouse gestures
 * into template edits. An item view is a child of its band view, so its position is in band
 * millimetres, with y = 0 at the top of the band's body and the title strip at negative y. While a
 * drag runs, only the views change: a band's height, an item's position or its rectangle. On
 * release the view calls commitViewGeometry() on the designer, and a dropped field goes through
 * queueDropField().
 */
#include "report/ReportDesignerItems.h"

#include "report/ReportDesigner.h"
#include "report/ReportExpression.h"
#include "report/ReportLayout.h"
#include "report/ReportPainter.h"

#include <QCursor>
#include <QGraphicsScene>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPathStroker>
#include <QTextOption>

#include <cmath>

using namespace Qt::StringLiterals;

namespace tulm::report {

namespace {

// Side of a square selection handle; half of it sticks out of the item's rectangle.
constexpr double HandleMm = 1.6;
constexpr double EdgeMm = 0.8; // grab distance of a band's bottom edge

// Halves round away from zero: 12.5 becomes 13 and -2.5 becomes -3.
double snap(double mm) { return std::round(mm); }
QPointF snap(const QPointF& p) { return {snap(p.x()), snap(p.y())}; }

// Handles of a box, clockwise from the top-left corner.
enum Handle { TopLeft, Top, TopRight, Right, BottomRight, Bottom, BottomLeft, Left };

// A corner satisfies two of these four tests, so dragging it moves two edges; -1, meaning no
// handle, satisfies none.
bool movesLeft(int h) { return h == TopLeft || h == Left || h == BottomLeft; }
bool movesRight(int h) { return h == TopRight || h == Right || h == BottomRight; }
bool movesTop(int h) { return h == TopLeft || h == Top || h == TopRight; }
bool movesBottom(int h) { return h == BottomLeft || h == Bottom || h == BottomRight; }

Qt::CursorShape handleCursor(int h)
{
    switch (h) {
    case TopLeft: case BottomRight: return Qt::SizeFDiagCursor;
    case TopRight: case BottomLeft: return Qt::SizeBDiagCursor;
    case Top: case Bottom: return Qt::SizeVerCursor;
    default: return Qt::SizeHorCursor;
    }
}

// Text drawn in millimetres with the font the layout measures with, so that
// what the designer shows breaks like the printed page.
void drawTextMm(QPainter* p, const QRectF& rect, const QString& text, const FontSpec& spec,
                Qt::Alignment alignment, bool wrap, bool rtl)
{
    // The painter is scaled by this so that one unit is one font unit. If ReferenceDpi were 254, a
    // unit would be 0.1 mm and a 50 mm wide box would measure 500 units.
    const double unit = 25.4 / ReportLayout::ReferenceDpi; // mm per font unit
    p->save();
    // Set before the scaling, because rect is in millimetres; intersecting keeps the clip already
    // on the painter.
    p->setClipRect(rect, Qt::IntersectClip);
    p->scale(unit, unit);
    p->setFont(ReportLayout::referenceFont(spec));
    p->setPen(spec.color);
    QTextOption option(alignment);
    option.setWrapMode(wrap ? QTextOption::WordWrap : QTextOption::NoWrap);
    option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    const QRectF r(rect.x() / unit, rect.y() / unit, rect.width() / unit, rect.height() / unit);
    p->drawText(r, text, option);
    p->restore();
}

QPen cosmetic(const QColor& color, Qt::PenStyle style = Qt::SolidLine)
{
    QPen pen(color, 1, style);
    pen.setCosmetic(true);
    return pen;
}

} // namespace

// --- band ----------------------------------------------------------------

DesignerBandView::DesignerBandView(ReportDesigner* designer, int index, const ReportBand& band, double widthMm)
    : m_designer(designer), m_index(index), m_dataBand(band.kind == BandKind::MasterData || band.kind == BandKind::DetailData),
      m_width(widthMm), m_height(band.heightMm)
{
    // A data band reading "clients" and named "B1" gets its kind label followed by " : clients
    // (B1)"; a group header shows its condition there instead, if it has one.
    m_title = bandKindLabel(band.kind);
    if (m_dataBand)
        m_title += u" : "_s + band.dataset;
    else if (band.kind == BandKind::GroupHeader && !band.condition.isEmpty())
        m_title += u" : "_s + band.condition;
    m_title += u"   ("_s + band.name + u')';
    setFlag(ItemIsSelectable);
    setAcceptHoverEvents(true);
    setAcceptDrops(true);
}

// The origin is the top-left corner of the body. A 20 mm band spans y from -5, the top of the
// strip, to 20.8, so that the part of the grab zone below the bottom edge still belongs to the
// band.
QRectF DesignerBandView::boundingRect() const
{
    return QRectF(0, -ReportDesigner::StripMm, m_width, m_height + ReportDesigner::StripMm + EdgeMm);
}

void DesignerBandView::paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*)
{
    const double strip = ReportDesigner::StripMm;
    const QRectF stripRect(0, -strip, m_width, strip);
    QColor fill = m_dataBand ? QColor(0xd6, 0xe6, 0xf5) : QColor(0xe4, 0xe4, 0xe4);
    if (isSelected())
        fill = m_dataBand ? QColor(0x8f, 0xb8, 0xe0) : QColor(0xb8, 0xb8, 0xb8);
    p->fillRect(stripRect, fill);
    FontSpec titleFont;
    titleFont.sizePt = 7.5;
    titleFont.bold = isSelected();
    titleFont.color = QColor(0x30, 0x30, 0x30);
    drawTextMm(p, stripRect.adjusted(1, 0, -1, 0), m_title, titleFont, Qt::AlignLeft | Qt::AlignVCenter, false, false);

    const QRectF body(0, 0, m_width, m_height);
    p->fillRect(body, Qt::white);
    // A light 5 mm grid helps placing items; they still snap to every millimetre.
    p->setPen(cosmetic(QColor(0xe6, 0xe6, 0xe6)));
    // Starting at 5 and stopping short of the width leaves the border to the dashed outline: a 12
    // mm wide band gets lines at 5 and 10 only.
    for (double x = 5; x < m_width; x += 5)
        p->drawLine(QPointF(x, 0), QPointF(x, m_height));
    for (double y = 5; y < m_height; y += 5)
        p->drawLine(QPointF(0, y), QPointF(m_width, y));
    p->setPen(cosmetic(isSelected() ? QColor(0x2a, 0x6f, 0xb8) : QColor(0xa0, 0xa0, 0xa0), Qt::DashLine));
    p->setBrush(Qt::NoBrush);
    p->drawRect(body);
}

// Only y is tested, so the edge can be grabbed across the whole width: from 19.2 to 20.8 on a 20
// mm band.
bool DesignerBandView::onBottomEdge(const QPointF& p) const
{
    return p.y() >= m_height - EdgeMm && p.y() <= m_height + EdgeMm;
}

void DesignerBandView::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    setCursor(onBottomEdge(event->pos()) ? Qt::SizeVerCursor : Qt::ArrowCursor);
}

void DesignerBandView::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // Decided afresh at each press; the base class still gets the event, so pressing the edge also
    // selects the band.
    m_resizing = event->button() == Qt::LeftButton && onBottomEdge(event->pos());
    QGraphicsItem::mousePressEvent(event);
}

void DesignerBandView::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (!m_resizing)
        return QGraphicsItem::mouseMoveEvent(event);
    // Must come before m_height changes, since boundingRect() depends on it and the scene would
    // otherwise keep a stale area.
    prepareGeometryChange();
    // Pointer y is the new height because the body starts at 0: 12.4 gives 12, and anything above
    // the body gives the 1 mm minimum.
    m_height = std::max(1.0, snap(event->pos().y()));
    update();
}

void DesignerBandView::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsItem::mouseReleaseEvent(event);
    if (m_resizing) {
        // Cleared before the commit, which stays last: a scene rebuild replaces this view, so
        // nothing should touch it afterwards.
        m_resizing = false;
        m_designer->commitViewGeometry();
    }
}

void DesignerBandView::dragEnterEvent(QGraphicsSceneDragDropEvent* event)
{
    event->setAccepted(event->mimeData()->hasFormat(QString::fromLatin1(FieldMimeType)));
}

void DesignerBandView::dragMoveEvent(QGraphicsSceneDragDropEvent* event)
{
    // The title strip lies at negative y and refuses the drop; only the body takes fields.
    event->setAccepted(event->mimeData()->hasFormat(QString::fromLatin1(FieldMimeType)) && event->pos().y() >= 0);
}

void DesignerBandView::dropEvent(QGraphicsSceneDragDropEvent* event)
{
    // The payload is the dataset and the field separated by one tab. Any other number of parts,
    // such as from a name holding a tab, is ignored.
    const QStringList parts =
        QString::fromUtf8(event->mimeData()->data(QString::fromLatin1(FieldMimeType))).split(u'\t');
    if (parts.size() != 2)
        return event->ignore();
    event->acceptProposedAction();
    const QPointF pos(std::max(0.0, snap(event->pos().x())), std::max(0.0, snap(event->pos().y())));
    // The drop rebuilds the scene, this item included: do it once the event is over.
    m_designer->queueDropField(m_index, parts[0], parts[1], pos);
}

// --- item ----------------------------------------------------------------

DesignerItemView::DesignerItemView(const ReportItem& item, DesignerBandView* band)
    : QGraphicsItem(band), m_item(item), m_band(band), m_rect(QPointF(0, 0), item.geometryMm.size())
{
    // Placed before ItemSendsGeometryChanges is set, so itemChange() does not snap or clamp the
    // stored position: an item at 12.5 mm stays there until it is moved.
    setPos(item.geometryMm.topLeft());
    setFlags(ItemIsSelectable | ItemIsMovable | ItemSendsGeometryChanges);
    setAcceptHoverEvents(true);
}

QRectF DesignerItemView::boundingRect() const
{
    // Leaves room for the handles and the pen around the box: with a 0.2 mm line the margin is 1.6
    // + 0.5 = 2.1 mm. The rectangle is normalized because a line's may have a negative width or
    // height.
    const double m = HandleMm + std::max(0.5, m_item.lineWidthMm);
    return m_rect.normalized().adjusted(-m, -m, m, m);
}

QPainterPath DesignerItemView::shape() const
{
    QPainterPath path;
    if (m_item.kind == ItemKind::Line) {
        path.moveTo(m_rect.topLeft());
        path.lineTo(m_rect.bottomRight());
        QPainterPathStroker stroker;
        stroker.setWidth(1.5); // a thin line stays easy to catch
        path = stroker.createStroke(path);
    } else {
        path.addRect(m_rect.normalized());
    }
    // The handles reach outside the box, and without them in the shape a press on their outer half
    // would miss the item.
    if (isSelected()) {
        for (const QPointF& h : handles())
            path.addRect(QRectF(h.x() - HandleMm / 2, h.y() - HandleMm / 2, HandleMm, HandleMm));
    }
    return path;
}

// For a box the order must match the Handle enum, because handleAt() returns the index as the
// handle. A line has only its two ends.
QList<QPointF> DesignerItemView::handles() const
{
    const QRectF r = m_rect;
    if (m_item.kind == ItemKind::Line)
        return {r.topLeft(), r.bottomRight()};
    return {r.topLeft(), QPointF(r.center().x(), r.top()), r.topRight(), QPointF(r.right(), r.center().y()),
            r.bottomRight(), QPointF(r.center().x(), r.bottom()), r.bottomLeft(), QPointF(r.left(), r.center().y())};
}

int DesignerItemView::handleAt(const QPointF& p) const
{
    // An unselected item has no handles, so the first press selects or moves it and a later one
    // can resize it.
    if (!isSelected())
        return -1;
    const QList<QPointF> hs = handles();
    for (int i = 0; i < hs.size(); ++i) {
        // The reach is 0.8 + 0.2 = 1 mm each way from the handle's centre. On a tiny box several
        // handles overlap and the first in order wins. A line's index 1 has to be turned into
        // BottomRight, as it would otherwise mean Top.
        if (std::abs(p.x() - hs[i].x()) <= HandleMm / 2 + 0.2 && std::abs(p.y() - hs[i].y()) <= HandleMm / 2 + 0.2)
            return m_item.kind == ItemKind::Line ? (i == 0 ? TopLeft : BottomRight) : i;
    }
    return -1;
}

void DesignerItemView::paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QRectF r = m_rect.normalized();
    // The floor keeps the width above zero, which Qt would draw as a one-pixel line whatever the
    // zoom.
    QPen pen(Qt::black, std::max(0.05, m_item.lineWidthMm));
    switch (m_item.kind) {
    case ItemKind::Text: {
        drawTextMm(p, r, m_item.text, m_item.font, m_item.alignment, m_item.wordWrap, m_item.rightToLeft);
        // With no frame of its own, the box gets a dotted outline so that its extent can be seen.
        if (m_item.frameSides == NoFrame) {
            p->setPen(cosmetic(QColor(0xb0, 0xb0, 0xb0), Qt::DotLine));
            p->drawRect(r);
        } else {
            p->setPen(pen);
            if (m_item.frameSides & FrameLeft) p->drawLine(r.topLeft(), r.bottomLeft());
            if (m_item.frameSides & FrameTop) p->drawLine(r.topLeft(), r.topRight());
            if (m_item.frameSides & FrameRight) p->drawLine(r.topRight(), r.bottomRight());
            if (m_item.frameSides & FrameBottom) p->drawLine(r.bottomLeft(), r.bottomRight());
        }
        break;
    }
    case ItemKind::Line:
        p->setPen(pen);
        // Uses m_rect as it stands: the normalized rectangle would turn a rising line into a
        // falling one.
        p->drawLine(m_rect.topLeft(), m_rect.bottomRight());
        break;
    case ItemKind::Rect:
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        p->drawRect(r);
        break;
    case ItemKind::RichText:
    case ItemKind::Barcode: {
        // Drawn by the report's own painter (the scene's unit is the millimetre).
        Primitive prim;
        prim.kind = m_item.kind == ItemKind::RichText ? Primitive::Kind::RichText : Primitive::Kind::Barcode;
        prim.rectMm = r;
        prim.text = m_item.text;
        prim.font = m_item.font;
        prim.frameSides = m_item.frameSides;
        prim.lineWidthMm = m_item.lineWidthMm;
        prim.barcodeType = m_item.barcodeType;
        // Text that does not parse counts as not constant, so a barcode with such text gets the
        // grey placeholder below.
        const auto parsed = TextTemplate::parse(m_item.text);
        const bool fixed = parsed && parsed->isConstant();
        if (m_item.kind == ItemKind::Barcode && fixed)
            ReportLayout::placeBarcode(prim, m_item.barcodeText);
        // Rich text is painted even when it holds expressions, with its template text as typed; a
        // barcode needs constant text to have bars to show.
        if (m_item.kind == ItemKind::RichText || fixed) {
            LaidOutPage page;
            page.items.push_back(std::move(prim));
            // Scale 1.0, since the painter already works in millimetres.
            ReportPainter::paint(*p, page, 1.0);
        } else {
            // Data known only when printed: the kind of code and where the data comes from.
            p->fillRect(r, QColor(0xf2, 0xf2, 0xf2));
            FontSpec small;
            small.sizePt = 7;
            small.color = QColor(0x40, 0x40, 0x40);
            drawTextMm(p, r, barcodeTypeLabel(m_item.barcodeType) + u"\n"_s + m_item.text, small, Qt::AlignCenter,
                       true, false);
        }
        if (m_item.frameSides == NoFrame) {
            p->setPen(cosmetic(QColor(0xb0, 0xb0, 0xb0), Qt::DotLine));
            p->setBrush(Qt::NoBrush);
            p->drawRect(r);
        }
        break;
    }
    // The picture itself is not loaded here: a crossed box shows its reference, or "Image" when
    // there is none.
    case ItemKind::Picture: {
        p->fillRect(r, QColor(0xf2, 0xf2, 0xf2));
        p->setPen(cosmetic(QColor(0x90, 0x90, 0x90)));
        p->drawRect(r);
        p->drawLine(r.topLeft(), r.bottomRight());
        p->drawLine(r.topRight(), r.bottomLeft());
        FontSpec small;
        small.sizePt = 7;
        small.color = QColor(0x40, 0x40, 0x40);
        drawTextMm(p, r, m_item.pictureRef.isEmpty() ? u"Image"_s : m_item.pictureRef, small,
                   Qt::AlignCenter, true, false);
        break;
    }
    }
    if (isSelected()) {
        p->setPen(cosmetic(QColor(0x2a, 0x6f, 0xb8), Qt::DashLine));
        p->setBrush(Qt::NoBrush);
        // A line shows only its two handles, as a dashed box around it would suggest a rectangle.
        if (m_item.kind != ItemKind::Line)
            p->drawRect(r);
        p->setPen(cosmetic(QColor(0x2a, 0x6f, 0xb8)));
        p->setBrush(Qt::white);
        for (const QPointF& h : handles())
            p->drawRect(QRectF(h.x() - HandleMm / 2, h.y() - HandleMm / 2, HandleMm, HandleMm));
    }
}

QVariant DesignerItemView::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change == ItemPositionChange) {
        // Snap to the millimetre grid and stay across the page's width. Up and
        // down the item may leave its band: dropped on another band, it moves
        // into that one (the designer settles it on release).
        QPointF p = snap(value.toPointF());
        const QRectF r = m_rect.normalized();
        // On a 190 mm band, a 40 mm wide item proposed at x = 170.3 snaps to 170 and is held at
        // 150. An item wider than the band stays at its left edge.
        const double maxX = std::max(0.0, m_band->boundingRect().width() - r.right());
        // The rectangle may start left of pos() after a resize, hence -r.left() as the lower
        // bound. The inner max keeps the upper bound from falling below it, which std::clamp
        // requires.
        p.setX(std::clamp(p.x(), -r.left(), std::max(-r.left(), maxX)));
        return p;
    }
    if (change == ItemSelectedHasChanged)
        prepareGeometryChange(); // the handles widen the shape
    return QGraphicsItem::itemChange(change, value);
}

void DesignerItemView::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    const int h = handleAt(event->pos());
    setCursor(h < 0 ? Qt::SizeAllCursor : handleCursor(h));
}

void DesignerItemView::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    m_band->setZValue(1); // dragged over the bands below, the item stays in sight
    // Fixes the mode for the whole gesture: 0 or more resizes, -1 leaves selection and moving to
    // the base class.
    m_handle = event->button() == Qt::LeftButton ? handleAt(event->pos()) : -1;
    if (m_handle < 0)
        return QGraphicsItem::mousePressEvent(event);
    // Accepting without calling the base class makes this item receive the following moves and the
    // release, without starting a move of its own.
    event->accept();
}

void DesignerItemView::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (m_handle < 0)
        return QGraphicsItem::mouseMoveEvent(event);
    // Work in band coordinates so the edges land on the band's grid.
    const QPointF b = snap(mapToParent(event->pos()));
    // The edges are relative to pos(), which a resize leaves alone. With pos().x() at 10, the
    // right handle dragged to 45.3 gives right = 35; the left handle dragged to -3 is held at the
    // band's edge and gives left = -10.
    const double bx = std::max(0.0, b.x()) - pos().x();
    const double by = std::max(0.0, b.y()) - pos().y();
    QRectF r = m_rect;
    if (movesLeft(m_handle)) r.setLeft(bx);
    if (movesRight(m_handle)) r.setRight(bx);
    if (movesTop(m_handle)) r.setTop(by);
    if (movesBottom(m_handle)) r.setBottom(by);
    // The dragged edge gives way and the opposite one stays: with right at 30, a left edge dragged
    // to 35 stops at 29. Lines are exempt, so their ends may cross or lie level.
    if (m_item.kind != ItemKind::Line) {
        // A box keeps at least a millimetre each way and never turns inside out.
        if (movesLeft(m_handle)) r.setLeft(std::min(r.left(), r.right() - 1));
        if (movesRight(m_handle)) r.setRight(std::max(r.right(), r.left() + 1));
        if (movesTop(m_handle)) r.setTop(std::min(r.top(), r.bottom() - 1));
        if (movesBottom(m_handle)) r.setBottom(std::max(r.bottom(), r.top() + 1));
    }
    prepareGeometryChange();
    m_rect = r;
    update();
}

void DesignerItemView::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    // Read before the reset, as it decides both steps below.
    const bool resized = m_handle >= 0;
    m_handle = -1;
    m_band->setZValue(0);
    // The base class never saw the press of a resize, so it does not get its release either.
    if (!resized)
        QGraphicsItem::mouseReleaseEvent(event);
    // A resize gesture always commits; any other release does so only when changedByView() reports
    // a change.
    if (resized || changedByView())
        m_band->designer()->commitViewGeometry();
}

} // namespace tulm::report
