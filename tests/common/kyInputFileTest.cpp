// The opener of users' files: only a regular file of at most its bound is
// read, a named pipe never blocks, and every refusal names the file.

#include "common/kyInputFile.h"

#include "kyTestEnv.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The system's text of an error number, in the language of the machine.
QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

TEST(InputFile, OnlyRegularFilesWithinTheirBoundAreRead)
{
    const QString dir = kytest::freshDir("inputfile");
    const QString regular = dir + "/regular.dat";
    {
        QFile f(regular);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("12345678");
    }
    const QString fifo = dir + "/fifo.dat";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir + "/zero.dat";
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    const QString loop = dir + "/loop.dat";
    ASSERT_TRUE(QFile::link(loop, loop));
    const QString sparse = dir + "/sparse.dat";
    {
        QFile f(sparse);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(kyInputFile::holeMapBytes + 1));
    }

    const struct
    {
        const char* name;
        QString path;
        qint64 bound;
        kyInputFile::Result result;
        QString message; // part of the message after the file name
    } cases[] = {
        {"regular", regular, 8, kyInputFile::Ok, ""},
        {"one byte over the bound", regular, 7, kyInputFile::TooLarge, " is too large to read: 8 bytes"},
        {"missing", dir + "/none.dat", 100, kyInputFile::Missing, ": " + systemText(ENOENT)},
        {"named pipe", fifo, 100, kyInputFile::NotRegular, " is not a regular file"},
        {"device", zero, 100, kyInputFile::NotRegular, " is not a regular file"},
        {"folder", dir, 100, kyInputFile::NotRegular, " is not a regular file"},
        {"link loop", loop, 100, kyInputFile::CannotOpen, ": " + systemText(ELOOP)},
        {"sparse file over the bound", sparse, kyInputFile::holeMapBytes, kyInputFile::TooLarge, " is too large"},
        {"resource", QStringLiteral(":/fixlib.dat"), kyInputFile::fixtureLibraryBytes, kyInputFile::Ok, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QElapsedTimer clock;
        clock.start();
        QByteArray bytes;
        QString error;
        EXPECT_EQ(kyInputFile::readAll(c.path, c.bound, bytes, &error), c.result);
        // Nothing waits for a writer or reads a device to its end.
        EXPECT_LT(clock.elapsed(), 5000);
        if (c.result == kyInputFile::Ok) {
            EXPECT_FALSE(bytes.isEmpty());
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        } else {
            EXPECT_TRUE(bytes.isEmpty());
            EXPECT_TRUE(error.contains(c.path + c.message)) << error.toStdString();
        }
        QFile file;
        EXPECT_EQ(kyInputFile::open(file, c.path, c.bound), c.result);
        EXPECT_EQ(file.isOpen(), c.result == kyInputFile::Ok);
    }
    QByteArray bytes;
    ASSERT_EQ(kyInputFile::readAll(regular, 8, bytes), kyInputFile::Ok);
    EXPECT_EQ(bytes, QByteArray("12345678"));
}
