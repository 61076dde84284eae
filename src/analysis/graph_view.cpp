/*
 * Draws an activity summary and reports pointer moves and left double clicks in graph units.
 * Painting and scaleX both read the stored summary and limit, so the picture and the reported
 * positions agree.
 */
#include "analysis/graph_view.h"

#include "analysis/activity_graph.h"

#include <QMouseEvent>
#include <QPainter>

namespace kestrel {

ActivityGraphView::ActivityGraphView(QWidget* parent)
    : QWidget(parent)
{
    // Without tracking, Qt sends move events only while a button is held.
    setMouseTracking(true);
    // Qt then clears no background first, so the painting has to cover the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Low enough that the whole window fits a 768-pixel screen at a scale
    // factor of 2; the graph takes whatever more room the window has.
    setMinimumSize(200, 72);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ActivityGraphView::setGraph(const ActivitySummary& summary, qint64 yLimit)
{
    m_summary = summary;
    m_yLimit = yLimit;
    update();
}

void ActivityGraphView::clearGraph()
{
    m_summary = ActivitySummary{};
    update();
}

double ActivityGraphView::scaleX(double widgetX) const
{
    if (width() <= 0)
        return 0;
    // With a graph 60 units wide in a 300-pixel widget, x 150 gives 30.
    return widgetX * ActivityGraphScale(m_summary, m_yLimit).width / width();
}

void ActivityGraphView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintActivityGraph(painter, QRectF(rect()), m_summary, m_yLimit);
}

void ActivityGraphView::mouseMoveEvent(QMouseEvent* event)
{
    Q_EMIT pointerMoved(scaleX(event->position().x()));
    QWidget::mouseMoveEvent(event);
}

void ActivityGraphView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT doubleClicked(scaleX(event->position().x()));
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace kestrel
