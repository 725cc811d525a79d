// Whole-file writes on a full disk: a file size limit stands in for the full
// filesystem. Every failed write must say so, name the file, and leave the
// previous file whole with no temporary file behind.

#include "kyFileSizeLimit.h"
#include "kyTestEnv.h"

#include "common/kySafeFileWriter.h"
#include "common/kySessionLog.h"
#include "common/kyTextFiles.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

constexpr rlim_t diskBytes = 4096;

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writePlain(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QStringList filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden);
}

} // namespace

TEST(SafeFileWriter, FullDiskKeepsThePreviousFile)
{
    const QString dir = kytest::freshDir("safewrite");
    const QString path = dir + "/data.bin";
    const QByteArray old(100, 'o');
    const struct {
        const char* what;
        int size;
        bool fits;
    } cases[] = {
        // Below the 16 KiB buffer of the device, the write succeeds and only
        // the final flush fails: the case a bare QSaveFile reports as saved.
        {"fails in the final flush", 5000, false},
        {"fails in a write", 100000, false},
        {"fits", 3000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writePlain(path, old);
        const QByteArray bytes(c.size, 'n');
        QString error;
        bool ok = false;
        {
            kyFileSizeLimit limit(diskBytes);
            if (!limit.active())
                GTEST_SKIP() << "cannot lower the file size limit here";
            ok = kySafeFileWriter::writeFile(path, bytes, &error);
        }
        EXPECT_EQ(ok, c.fits);
        EXPECT_EQ(readAll(path), c.fits ? bytes : old);
        EXPECT_EQ(filesIn(dir), QStringList({"data.bin"}));
        if (!c.fits)
            EXPECT_TRUE(error.contains(path)) << error.toStdString();
        else
            EXPECT_TRUE(error.isEmpty());
    }

    // Piecewise: a failed write makes every later step fail, and nothing
    // replaces the target.
    writePlain(path, old);
    {
        kyFileSizeLimit limit(diskBytes);
        kySafeFileWriter w(path);
        ASSERT_TRUE(w.open());
        EXPECT_TRUE(w.write(QByteArray(3000, 'a')));
        EXPECT_TRUE(w.flush());
        EXPECT_TRUE(w.write(QByteArray(3000, 'b'))); // still in the buffer
        EXPECT_FALSE(w.flush());
        EXPECT_FALSE(w.write(QByteArray(1, 'c')));
        EXPECT_FALSE(w.commit());
        EXPECT_TRUE(w.failed());
        EXPECT_TRUE(w.errorText().contains(path));
    }
    EXPECT_EQ(readAll(path), old);
    EXPECT_EQ(filesIn(dir), QStringList({"data.bin"}));

    // A writer dropped before its commit leaves the target alone.
    {
        kySafeFileWriter w(path);
        ASSERT_TRUE(w.open());
        w.write(QByteArray(10, 'x'));
    }
    EXPECT_EQ(readAll(path), old);
    EXPECT_EQ(filesIn(dir), QStringList({"data.bin"}));

    // A folder that does not exist: reported, nothing made.
    QString error;
    EXPECT_FALSE(kySafeFileWriter::writeFile(dir + "/no/such/f.bin", QByteArray("x"), &error));
    EXPECT_TRUE(error.contains(dir + "/no/such/f.bin"));
}

TEST(SafeFileWriter, TextFilesAndLogOnAFullDisk)
{
    const QString dir = kytest::freshDir("safetext");
    const QString path = dir + "/report.txt";
    const QByteArray old(3000, 'o');
    kySessionLog log;
    log.setFolder(dir);
    ASSERT_TRUE(log.writeLine(QString(3000, 'l')));
    const QByteArray oldLog = readAll(log.getFilePath());

    for (const bool truncate : {true, false}) {
        SCOPED_TRACE(truncate ? "replace" : "append");
        writePlain(path, old);
        QString error;
        bool ok = true;
        {
            kyFileSizeLimit limit(diskBytes);
            if (!limit.active())
                GTEST_SKIP() << "cannot lower the file size limit here";
            ok = writeTextToFile(QString(5000, 'n'), path, truncate, &error);
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(readAll(path), old);
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
    }
    {
        kyFileSizeLimit limit(diskBytes);
        QString error;
        EXPECT_FALSE(appendHistogramReport(QVector<int>(400, 1), "gaps", path, "0.25", &error));
        EXPECT_TRUE(error.contains(path));
        // The log keeps whole entries only.
        EXPECT_FALSE(log.writeLine(QString(2000, 'm')));
    }
    EXPECT_EQ(readAll(path), old);
    EXPECT_EQ(readAll(log.getFilePath()), oldLog);
    EXPECT_EQ(filesIn(dir).size(), 2);
    // With room again both work.
    EXPECT_TRUE(writeTextToFile("x", path, false));
    EXPECT_EQ(readAll(path), old + "x");
    EXPECT_TRUE(writeTextToFile("y", path, true));
    EXPECT_EQ(readAll(path), QByteArray("y"));
}
