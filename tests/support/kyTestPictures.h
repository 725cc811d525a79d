#pragma once
// Comparison of two pictures of the view for the window tests.

#include <QImage>

namespace kytest {

// The share of the pixels that differ between a and b (1 when their sizes
// differ).
inline double differingPixelShare(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 1.0;
    qint64 n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return double(n) / double(qint64(a.width()) * a.height());
}

} // namespace kytest
