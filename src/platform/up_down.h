#pragma once

#include <QWidget>

class QFocusEvent;
class QKeyEvent;
class QLabel;
class QPaintEvent;
class QToolButton;

namespace kestrel {

// The up-down spinner bound to a label: two small arrow buttons that step
// the whole number shown in the buddy label between a minimum and a maximum.
class UpDown : public QWidget {
    Q_OBJECT
public:
    explicit UpDown(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    void setBuddy(QLabel* label);
    void setRange(int minimum, int maximum);
    int value() const;
    void setValue(int value);   // clamps; updates the buddy; emits changed when different

    void stepUp() { setValue(value() + 1); }
    void stepDown() { setValue(value() - 1); }

Q_SIGNALS:
    void changed(int value);

protected:
    // Reached with Tab like any other control: Up and Down step it, Page Up
    // and Page Down by ten, Home and End go to the ends.
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_buddy = nullptr;
    QToolButton* m_up;
    QToolButton* m_down;
    int m_min = 0;
    int m_max = 100;
    int m_value = 0;
};

} // namespace kestrel
