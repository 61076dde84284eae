/*
 * Keeps an integer within a range, steps it with two stacked arrow buttons or the keyboard, and
 * mirrors it as text in an optional label. Range changes and the paging, Home and End keys go
 * through setValue, which clamps, stores, updates the label and then signals a real change. Focus
 * stays on the widget itself, which therefore handles the keys and paints the focus frame.
 */
#include "platform/up_down.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrel {

UpDown::UpDown(QWidget* parent)
    : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this))
{
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    m_up->setObjectName(QStringLiteral("up"));
    m_down->setObjectName(QStringLiteral("down"));
    for (QToolButton* b : {m_up, m_down}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        // Ignoring the buttons' own height hints lets the layout split whatever height the label
        // dictates.
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
        b->setFixedWidth(16);
        b->setIconSize(QSize(8, 6));
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_up);
    layout->addWidget(m_down);
    // As tall as the label it serves, never taller.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    connect(m_up, &QToolButton::clicked, this, &UpDown::stepUp);
    connect(m_down, &QToolButton::clicked, this, &UpDown::stepDown);
}

QSize UpDown::sizeHint() const
{
    const int h = m_buddy ? m_buddy->sizeHint().height() : fontMetrics().height() + 6;
    return QSize(16, std::max(h, 16));
}

void UpDown::setBuddy(QLabel* label)
{
    m_buddy = label;
    // sizeHint depends on the label, so the layout has to ask for it again.
    updateGeometry();
    if (m_buddy)
        m_buddy->setText(QString::number(m_value));
}

void UpDown::setRange(int minimum, int maximum)
{
    m_min = minimum;
    // An inverted range collapses to its minimum, (5, 2) becoming 5..5, because std::clamp is
    // undefined when low exceeds high.
    m_max = std::max(minimum, maximum);
    // Pulls the current value into the new range: 50 under 0..20 becomes 20 and emits changed.
    setValue(m_value);
}

int UpDown::value() const
{
    return m_value;
}

void UpDown::setValue(int value)
{
    value = std::clamp(value, m_min, m_max);
    const bool different = value != m_value;
    // Stored before the signal, so a slot calling value() reads the new number.
    m_value = value;
    if (m_buddy)
        m_buddy->setText(QString::number(m_value));
    if (different)
        Q_EMIT changed(m_value);
}

void UpDown::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up: stepUp(); break;
    case Qt::Key_Down: stepDown(); break;
    // Overshoot is clamped: 95 with a maximum of 100 stops at 100.
    case Qt::Key_PageUp: setValue(value() + 10); break;
    case Qt::Key_PageDown: setValue(value() - 10); break;
    case Qt::Key_Home: setValue(m_min); break;
    case Qt::Key_End: setValue(m_max); break;
    // Returns before accept(), so an unhandled key can still reach the parent.
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

void UpDown::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void UpDown::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

void UpDown::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (!hasFocus())
        return;
    // The arrows do not take the focus themselves; the frame shows it.
    QPainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = rect();
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

} // namespace kestrel
