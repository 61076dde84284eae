/*
 * Steps a whole number with two arrow buttons and shows it in a label. Clicks, range changes and
 * direct sets all end in setValue(), which clamps the number, writes the label and emits the
 * signal.
 */
#include "platform/up_down.h"

#include <QLabel>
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
        // Ignoring the buttons' own height hints lets the two of them share whatever height the
        // label gives.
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
    updateGeometry();
    if (m_buddy)
        m_buddy->setText(QString::number(m_value));
}

void UpDown::setRange(int minimum, int maximum)
{
    m_min = minimum;
    // std::clamp needs minimum <= maximum, so a reversed range shrinks to its minimum: setRange(5,
    // 2) allows only 5.
    m_max = std::max(minimum, maximum);
    // Pulls the present value into the new range: 50 under setRange(0, 20) becomes 20 and is
    // signalled.
    setValue(m_value);
}

int UpDown::value() const
{
    return m_value;
}

void UpDown::setValue(int value)
{
    value = std::clamp(value, m_min, m_max);
    // Compared after clamping, so stepping up at the maximum emits nothing.
    const bool different = value != m_value;
    m_value = value;
    if (m_buddy)
        m_buddy->setText(QString::number(m_value));
    if (different)
        Q_EMIT changed(m_value);
}

} // namespace kestrel
