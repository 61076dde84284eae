#pragma once

#include "analysis/activity_summary.h"

#include <QWidget>

namespace kestrel {

// The picture box of the activity summary: paints the graph of the summary
// it is given at whatever size it has, and tells where the pointer is in
// the graph's own scale (2 units per day across).
class ActivityGraphView : public QWidget {
    Q_OBJECT
public:
    explicit ActivityGraphView(QWidget* parent = nullptr);

    // Empty (white) until a summary is set.
    void setGraph(const ActivitySummary& summary, qint64 yLimit);
    void clearGraph();
    const ActivitySummary& summary() const { return m_summary; }
    qint64 yLimit() const { return m_yLimit; }
    // A widget x (logical pixels) in the graph's scale.
    double scaleX(double widgetX) const;

Q_SIGNALS:
    void pointerMoved(double scaleX);
    void doubleClicked(double scaleX);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    ActivitySummary m_summary;
    qint64 m_yLimit = 10;
};

} // namespace kestrel
