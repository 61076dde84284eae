#pragma once

#include <QFrame>
#include <QWidget>

#include <array>

class QLabel;

namespace kestrel {

// One dot of the progress bar: a 5-pixel square in the button-face colour
// (so invisible on the window) until lit in the highlight colour. Setting
// the same state again repaints nothing; paintCount() lets tests see that.
class ProgressDot : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool lit READ lit)
public:
    explicit ProgressDot(QWidget* parent);
    bool lit() const { return m_lit; }
    void setLit(bool on);
    int paintCount() const { return m_paints; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_lit = false;
    int m_paints = 0;
};

// The progress window `frmMsg`: 3240 x 855 twips, no caption (the old
// window had neither caption text nor caption buttons, so its 855 twips
// hold only the frame, the label and the dots), a raised dialog frame, not
// in the task bar. The label is `lblMsg`; the dots are `P1_0` ... `P1_25`.
class frmMsg : public QFrame {
    Q_OBJECT
public:
    static constexpr int DotCount = 26;

    frmMsg();
    void setText(const QString& text);
    // The dots for one progress level (see Progress in progress.h).
    void showLevel(int level);
    int level() const { return m_level; }
    ProgressDot* dot(int index) const { return m_dots[static_cast<std::size_t>(index)]; }
    // Centre over the main window when there is one, else on the screen.
    void centre();

private:
    QLabel* m_label;
    std::array<ProgressDot*, DotCount> m_dots{};
    int m_level = 0;   // 0 when no dot is lit
};

// Shows ShowMsg's progress in the one frmMsg (core/progress.h): a program
// with windows calls this once at start-up.
void InstallProgressWindow();

} // namespace kestrel
