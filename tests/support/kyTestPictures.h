#pragma once
// Pictures of the window and the view for the window tests: kept to be
// looked at, and compared.

#include "kyTestEnv.h"

#include <QDir>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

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

// Keeps a picture the test took in the temporary tree, and copies it to the
// folder KYLN_TEST_PICTURES names when it is set, to be looked at.
inline void keepPicture(const QImage& image, const QString& name)
{
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(freshDir(QStringLiteral("pictures-") + name) + "/" + name + ".png"));
    const QString folder = qEnvironmentVariable("KYLN_TEST_PICTURES");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        image.save(folder + "/" + name + ".png");
    }
}

} // namespace kytest
