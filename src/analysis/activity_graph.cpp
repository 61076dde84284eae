#include "analysis/activity_graph.h"

#include "analysis/activity_summary.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestrel {

GraphScale ActivityGraphScale(const ActivitySummary& summary, qint64 yLimit)
{
    return {2.0 * summary.days() + 2, double(std::max<qint64>(yLimit, 1)) + 2};
}

void PaintActivityGraph(QPainter& painter, const QRectF& area, const ActivitySummary& summary, qint64 yLimit)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(area, Qt::white);
    if (!summary.hasData || area.width() <= 0 || area.height() <= 0) {
        painter.restore();
        return;
    }
    const qint64 y = std::max<qint64>(yLimit, 1);
    const GraphScale scale = ActivityGraphScale(summary, y);
    // Device pixels per logical pixel: edges are rounded in device pixels,
    // so a 1-pixel bar is one clean column at any ratio.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const auto snap = [ratio](double logical) { return std::round(logical * ratio) / ratio; };
    const auto toX = [&](double x) { return area.left() + x * area.width() / scale.width; };
    const auto toY = [&](double v) { return area.top() + v * area.height() / scale.height; };
    const double onePixel = 1 / ratio;

    painter.setClipRect(area);
    // A horizontal line of the scale, one device pixel high.
    const auto hline = [&](double scaleY, const QColor& colour) {
        const double top = snap(toY(scaleY));
        painter.fillRect(QRectF(area.left(), top, area.width(), std::max(onePixel, 1.0 / ratio)), colour);
    };
    const qint64 step = GridStep(y);
    // Lines closer than two device pixels would only grey the ground (and a
    // Y limit of ten digits would mean millions of them).
    if (double(step) * area.height() / scale.height * ratio >= 2)
        for (qint64 m = step; m <= y; m += step)
            hline(scale.height - double(m) - 1, QColor(240, 240, 240));
    const double base = scale.height - 1;
    hline(base, Qt::black);

    const double barWidth = BarWidthPixels(summary.days());
    const double baseY = snap(toY(base));
    for (int i = 0; i <= summary.days(); ++i) {
        const qint64 hits = summary.hitsOn(i);
        if (hits <= 0)
            continue;
        const double centre = toX(2.0 * i + 1);
        const double left = snap(centre - barWidth / 2);
        const double top = snap(toY(scale.height - double(std::min(hits, y + 1)) - 1));
        const unsigned rgb = BarColour(hits);
        painter.fillRect(QRectF(left, top, std::max(snap(barWidth), onePixel), baseY - top),
                         QColor(int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF)));
    }
    painter.restore();
}

QImage RenderActivityGraph(const ActivitySummary& summary, qint64 yLimit, const QSize& size, qreal devicePixelRatio)
{
    QImage image(size * devicePixelRatio, QImage::Format_RGB32);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintActivityGraph(painter, QRectF(QPointF(0, 0), QSizeF(size)), summary, yLimit);
    return image;
}

} // namespace kestrel
