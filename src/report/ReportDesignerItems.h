#pragma once

// The graphics items of the report designer (private to ReportDesigner).
// Scene units are millimetres; a band's local origin is the top-left corner
// of its body, its title strip lies above it.

#include "report/ReportTemplate.h"

#include <QGraphicsItem>

namespace tulm::report {

class ReportDesigner;

// MIME type of a field dragged from the designer's dataset tree: "dataset\tfield" in UTF-8.
inline constexpr char FieldMimeType[] = "application/x-tulm-report-field";

class DesignerBandView : public QGraphicsItem {
public:
    enum { Type = UserType + 1 };
    DesignerBandView(ReportDesigner* designer, int index, const ReportBand& band, double widthMm);

    int type() const override { return Type; }
    int index() const { return m_index; }
    ReportDesigner* designer() const { return m_designer; }
    double heightMm() const { return m_height; }
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void dragEnterEvent(QGraphicsSceneDragDropEvent* event) override;
    void dragMoveEvent(QGraphicsSceneDragDropEvent* event) override;
    void dropEvent(QGraphicsSceneDragDropEvent* event) override;

private:
    bool onBottomEdge(const QPointF& p) const;

    ReportDesigner* m_designer;
    int m_index;
    QString m_title;
    bool m_dataBand;
    double m_width;
    double m_height;
    bool m_resizing = false;
};

class DesignerItemView : public QGraphicsItem {
public:
    enum { Type = UserType + 2 };
    DesignerItemView(const ReportItem& item, DesignerBandView* band);

    int type() const override { return Type; }
    const QString& id() const { return m_item.name; }
    // The geometry the view shows now (after a drag), in band millimetres.
    QRectF geometryMm() const { return QRectF(pos() + m_rect.topLeft(), m_rect.size()); }
    bool changedByView() const { return geometryMm() != m_item.geometryMm; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    QList<QPointF> handles() const; // in item coordinates; for a line its two ends
    int handleAt(const QPointF& p) const;

    ReportItem m_item;
    DesignerBandView* m_band;
    QRectF m_rect; // local; a line goes from topLeft to bottomRight
    int m_handle = -1;
};

} // namespace tulm::report
