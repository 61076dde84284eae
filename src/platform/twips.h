#pragma once

class QWidget;

namespace kestrel {

// Window geometry is kept in twips: 1440 to the inch, 15 to the pixel at
// 96 dpi, scaled by the screen's logical dpi so a larger system font keeps
// proportions.
int TwipsPerPixel(const QWidget* widget = nullptr);
int TwipsToPixels(int twips, const QWidget* widget = nullptr);
int PixelsToTwips(int pixels, const QWidget* widget = nullptr);

} // namespace kestrel
