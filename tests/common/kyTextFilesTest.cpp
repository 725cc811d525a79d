/*
 * Checks writeTextToFile and appendHistogramReport by calling them on files in fresh test folders
 * and comparing the resulting bytes, line endings included.
 */
#include "common/kyTextFiles.h"

#include "kyTestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A marker text keeps a file that cannot be opened from passing for an empty one.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

} // namespace

TEST(TextFiles, TruncateReplacesAndAppendAdds)
{
    const QString path = kytest::freshDir("textfiles") + "/out.txt";
    writeTextToFile("first\r\n", path, false); // created when missing
    EXPECT_EQ(readAll(path), QByteArray("first\r\n"));
    writeTextToFile("second\r\n", path, false);
    EXPECT_EQ(readAll(path), QByteArray("first\r\nsecond\r\n"));
    // True replaces the content where false appended; 0xE9 must land as one Latin-1 byte, not as
    // two UTF-8 bytes.
    writeTextToFile(QString::fromLatin1("caf\xe9"), path, true);
    EXPECT_EQ(readAll(path), QByteArray("caf\xe9"));
    // A file that cannot be opened is skipped quietly.
    writeTextToFile("x", kytest::freshDir("textfiles2") + "/no/such/dir/f.txt", true);
}

TEST(TextFiles, HistogramReportLines)
{
    const QString path = kytest::freshDir("histogram") + "/report.txt";
    appendHistogramReport({2, 3, 5}, "gaps", path, "0.25");
    appendHistogramReport({2, 3, 5}, "a label longer than 16", path, "abc");
    appendHistogramReport({0, 0}, "empty", path, "");
    // The percentages are running sums over N: 2, 5 and 10 of 10 give 20, 50 and 100, and a total
    // of 0 gives nan. Of the three last arguments only the numeric "0.25" yields a gMax.
    const QByteArray expected =
        " gaps             N = 10      \t gMax=0.25\r\n"
        "              20.00    50.00    100.00\r\n"
        " a label longer than 16 N = 10     \r\n"
        "              20.00    50.00    100.00\r\n"
        " empty            N = 0      \r\n"
        "              nan    nan\r\n";
    EXPECT_EQ(readAll(path).toStdString(), expected.toStdString());
}
