#pragma once
// The window's measures are kept in 1/1440 inch (15 to the pixel at 96 dots
// per inch), as they are stored; widgets are placed in pixels at the screen's
// logical resolution.

#include <cmath>

namespace zb {

inline constexpr double kTwipsPerInch = 1440.0;

inline int TwipsToPixels(double twips, double dpi)
{
    return static_cast<int>(std::lround(twips * dpi / kTwipsPerInch));
}

inline double PixelsToTwips(int pixels, double dpi)
{
    return pixels * kTwipsPerInch / dpi;
}

}  // namespace zb
