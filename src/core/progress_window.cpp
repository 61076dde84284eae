#include "core/progress_window.h"

#include "core/progress.h"

#include "platform/twips.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <memory>

namespace kestrel {

namespace {

constexpr int kDotPixels = 5;

// The main window, found by name: the progress window is shown by every
// subsystem and must not depend on the main window's class.
QWidget* mainWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("Main") && widget->isVisible())
            return widget;
    }
    return nullptr;
}

} // namespace

ProgressDot::ProgressDot(QWidget* parent)
    : QWidget(parent)
{
    // Opaque: a repaint of one dot never asks the window behind it to paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(kDotPixels, kDotPixels);
}

void ProgressDot::setLit(bool on)
{
    if (on == m_lit)
        return;
    m_lit = on;
    update();
}

void ProgressDot::paintEvent(QPaintEvent*)
{
    ++m_paints;
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(m_lit ? QPalette::Highlight : QPalette::Button));
}

frmMsg::frmMsg()
    : QFrame(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
    , m_label(new QLabel(this))
{
    setObjectName(QStringLiteral("frmMsg"));
    setWindowTitle(QStringLiteral("Kestrel"));
    setFrameStyle(QFrame::WinPanel | QFrame::Raised);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    setFixedSize(TwipsToPixels(3240, this), TwipsToPixels(855, this));

    m_label->setObjectName(QStringLiteral("lblMsg"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setGeometry(TwipsToPixels(120, this), TwipsToPixels(240, this), TwipsToPixels(3015, this),
                         TwipsToPixels(255, this));

    const int y = TwipsToPixels(720, this) - kDotPixels / 2;
    for (int i = 0; i < DotCount; ++i) {
        auto* dot = new ProgressDot(this);
        dot->setObjectName(QStringLiteral("P1_%1").arg(i));
        dot->move(TwipsToPixels(120 + 120 * i, this), y);
        m_dots[static_cast<std::size_t>(i)] = dot;
    }
}

void frmMsg::setText(const QString& text) { m_label->setText(text); }

void frmMsg::showLevel(int level)
{
    level = std::clamp(level, 0, DotCount - 1);
    if (level == m_level)
        return;
    // Only the dots between the old and the new level can change; the rest
    // are not even looked at, which keeps a call per imported line cheap.
    const int from = std::min(level, m_level);
    const int to = std::max(level, m_level);
    for (int i = from; i <= to; ++i)
        m_dots[static_cast<std::size_t>(i)]->setLit(level > 0 && i <= level);
    m_level = level;
}

void frmMsg::centre()
{
    QRect area;
    if (QWidget* main = mainWindow()) {
        area = main->frameGeometry();
        // Kept above the main window without being its child widget.
        winId();
        if (QWindow* own = windowHandle())
            own->setTransientParent(main->windowHandle());
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    if (area.isValid())
        move(area.center() - rect().center());
}

namespace {

// The one progress window. It has no Qt parent (it must not close with any
// one window), so it is owned here and destroyed before the application
// object goes, even when a caller never closed it.
std::unique_ptr<frmMsg>& progressWindow()
{
    static std::unique_ptr<frmMsg> instance;
    static const bool cleanup = [] {
        qAddPostRoutine([] { progressWindow().reset(); });
        return true;
    }();
    (void)cleanup;
    return instance;
}

class ProgressWindowFace final : public ProgressFace {
public:
    void show(const QString& text) override
    {
        // Without a window system there is nothing to show.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return;
        std::unique_ptr<frmMsg>& w = progressWindow();
        if (!w) {
            w = std::make_unique<frmMsg>();
            w->centre();
        }
        w->setText(text);
        w->show();
        w->raise();
        QCoreApplication::processEvents();
    }

    void showLevel(int level) override
    {
        frmMsg* w = progressWindow().get();
        if (w && w->isVisible())
            w->showLevel(level);
    }

    void close() override { progressWindow().reset(); }

    bool visible() const override
    {
        const frmMsg* w = progressWindow().get();
        return w && w->isVisible();
    }

    bool dotLit(int index) const override
    {
        const frmMsg* w = progressWindow().get();
        if (!w || index < 0 || index >= frmMsg::DotCount)
            return false;
        return w->dot(index)->lit();
    }
};

} // namespace

void InstallProgressWindow()
{
    static ProgressWindowFace face;
    SetProgressFace(&face);
}

} // namespace kestrel
