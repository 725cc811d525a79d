// Damaged bulk-data files: each gives a clear result without reading beyond
// a buffer or allocating what the file merely claims.

#include "kyTestEnv.h"

#include "fem/kyBdfReader.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

QString writeBytes(const QString& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir + QLatin1Char('/') + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    return path;
}

// A ".qz" container around a block whose leading big-endian text length is
// replaced by the given value.
QByteArray containerClaiming(const QByteArray& text, quint32 claimedLength)
{
    QByteArray block = qCompress(text);
    qToBigEndian<quint32>(claimedLength, block.data());
    QByteArray out(64, 'x');
    char len[4];
    qToLittleEndian<qint32>(block.size(), len);
    out.append(len, 4);
    out.append(block);
    return out;
}

} // namespace

// A card name holding a NUL character where a known name ends is no known
// card: the line is kept as unrecognised text and the reading goes on.
TEST(BdfReaderRobust, CardNameWithNulIsUnrecognised)
{
    const QString dir = kytest::freshDir("bdf-robust-nul");
    const struct
    {
        const char* what;
        QByteArray name;
    } cases[] = {
        {"after GRID", QByteArray("GRID\0", 5)},
        {"after CBAR", QByteArray("CBAR\0\0", 6)},
        {"after MAT1", QByteArray("MAT1\0X", 6)},
        {"inside PSHELL", QByteArray("PSH\0LL", 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray deck = "GRID    1               0.      0.      0.\n";
        deck += c.name.leftJustified(8, ' ') + "2               1.      0.      0.\n";
        deck += "GRID    3               2.      0.      0.\n";
        kyBdfReader r;
        ASSERT_TRUE(r.readFiles(writeBytes(dir, "nul.bdf", deck), nullptr)) << r.errorMessage.toStdString();
        EXPECT_EQ(r.cards.size(), 2);
        EXPECT_EQ(r.unrecognizedText.count(QStringLiteral("\r\n")), 1);
    }
}

// A compressed block that announces far more text than deflate can produce
// from its bytes is damaged; nothing of that size is allocated.
TEST(BdfReaderRobust, CompressedBlockAnnouncingTooMuchText)
{
    const QString dir = kytest::freshDir("bdf-robust-qz");
    const QByteArray text = "GRID    1               0.      0.      0.\n";
    const struct
    {
        const char* name;
        quint32 claimed;
        bool readable;
    } cases[] = {
        {"exact.qz", quint32(text.size()), true},
        {"small.qz", 1, true},      // the inflater grows past a low claim
        {"huge.qz", 0x7ff00000u, false},
        {"max.qz", 0xffffffffu, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeBytes(dir, c.name, containerClaiming(text, c.claimed));
        kyBdfReader r;
        EXPECT_EQ(r.readFiles(path, nullptr), c.readable) << r.errorMessage.toStdString();
        if (c.readable) {
            EXPECT_EQ(r.cards.size(), 1);
        } else {
            EXPECT_TRUE(r.errorMessage.contains(QStringLiteral("cannot hold"))) << r.errorMessage.toStdString();
            EXPECT_TRUE(r.errorMessage.contains(path));
            EXPECT_TRUE(r.cards.isEmpty());
        }
    }
}
