#pragma once

#include <QImage>
#include <QRectF>
#include <QSize>

class QPainter;

namespace kestrel {

struct ActivitySummary;

// The activity graph: one bar per day over a white ground, a black base line
// and light grey lines every grid step up to the Y axis limit. Drawn with
// QPainter in the graph's own scale (2 units per day across, Y + 2 up), so
// it fills any size; bar edges fall on whole device pixels, so it stays
// sharp on a high-dpi screen and in a picture file.
struct GraphScale {
    double width = 2;      // 2·D + 2
    double height = 12;    // Y + 2
};
GraphScale ActivityGraphScale(const ActivitySummary& summary, qint64 yLimit);

// Paints into `area` (logical pixels of the painter's device). An empty
// summary paints the ground only.
void PaintActivityGraph(QPainter& painter, const QRectF& area, const ActivitySummary& summary, qint64 yLimit);

// The graph as a picture of `size` logical pixels at `devicePixelRatio`.
QImage RenderActivityGraph(const ActivitySummary& summary, qint64 yLimit, const QSize& size, qreal devicePixelRatio = 1);

} // namespace kestrel
