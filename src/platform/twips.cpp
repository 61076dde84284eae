#include "platform/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace kestrel {

int TwipsPerPixel(const QWidget* widget)
{
    int dpi = 0;
    if (widget)
        dpi = widget->logicalDpiX();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        dpi = qRound(screen->logicalDotsPerInchX());
    if (dpi <= 0)
        dpi = 96;
    // Whole twips per pixel, as the old geometry was: 15 at 96 dpi, 12 at
    // 120, 10 at 144. Never below 1, so a very dense screen cannot divide
    // by zero.
    return std::max(1, qRound(1440.0 / dpi));
}

int TwipsToPixels(int twips, const QWidget* widget)
{
    return static_cast<int>(std::lround(static_cast<double>(twips) / TwipsPerPixel(widget)));
}

int PixelsToTwips(int pixels, const QWidget* widget)
{
    return pixels * TwipsPerPixel(widget);
}

} // namespace kestrel
