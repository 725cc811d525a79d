#include "kyTestEnv.h"

#include "common/kySessionLog.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QThread>

#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(SessionLog, DropsEntriesBeforeAFolderIsSet)
{
    kySessionLog log;
    EXPECT_TRUE(log.getFilePath().isEmpty());
    EXPECT_FALSE(log.writeLine("lost"));
}

TEST(SessionLog, FileNameCarriesTimeThenDate)
{
    const QString dir = kytest::freshDir("log-name");
    kySessionLog log;
    log.setFolder(dir);
    const QString name = QFileInfo(log.getFilePath()).fileName();
    EXPECT_TRUE(QRegularExpression("^kyln_simulator_\\d\\d-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d{4}\\.log$")
                    .match(name)
                    .hasMatch())
        << name.toStdString();
    EXPECT_EQ(log.getFilePath(), dir + "/" + name);
    EXPECT_FALSE(QFile::exists(log.getFilePath())) << "setting the folder creates no file";
}

TEST(SessionLog, EntriesEndWithCrLfAndAreWrittenWhole)
{
    const QString dir = kytest::freshDir("log-lines");
    kySessionLog log;
    log.setFolder(dir);
    ASSERT_TRUE(log.writeLine("first"));
    ASSERT_TRUE(log.writeLine(""));
    ASSERT_TRUE(log.writeLine("\nsolver: 3 iterations"));
    // Characters outside Latin-1 become the encoder's substitute, one byte each.
    ASSERT_TRUE(log.writeLine(QString::fromUtf8("gap \xC3\xA9 \xE2\x82\xAC")));
    const QString longText(100000, QChar('x'));
    ASSERT_TRUE(log.writeLine(longText));
    const QByteArray expected = "first\r\n\r\n\nsolver: 3 iterations\r\ngap \xE9 ?\r\n"
                                + QByteArray(100000, 'x') + "\r\n";
    EXPECT_EQ(readAll(log.getFilePath()), expected);
}

TEST(SessionLog, MissingFolderDropsEntries)
{
    kySessionLog log;
    log.setFolder(kytest::tempRoot() + "/no/such/folder");
    EXPECT_FALSE(log.writeLine("lost"));
    EXPECT_FALSE(QDir(kytest::tempRoot() + "/no").exists()) << "the log creates no folders";
}

TEST(SessionLog, NewFolderCallInAnotherSecondStartsANewFile)
{
    const QString dir = kytest::freshDir("log-two");
    kySessionLog log;
    log.setFolder(dir);
    ASSERT_TRUE(log.writeLine("one"));
    const QString first = log.getFilePath();
    QThread::msleep(1100);
    log.setFolder(dir);
    ASSERT_NE(log.getFilePath(), first);
    ASSERT_TRUE(log.writeLine("two"));
    EXPECT_EQ(readAll(first), QByteArray("one\r\n"));
    EXPECT_EQ(readAll(log.getFilePath()), QByteArray("two\r\n"));
}

TEST(Settings, OneObjectInThePrivateStore)
{
    QSettings* s = appSettings();
    EXPECT_EQ(s, appSettings());
    // The test main points the store at a temporary folder, never the user's.
    EXPECT_TRUE(s->fileName().startsWith(kytest::tempRoot())) << s->fileName().toStdString();
    EXPECT_EQ(s->value("pxt_CameraMouseWheelKoef5", 12).toInt(), 12);
    s->setValue("pxt_light_on", false);
    EXPECT_FALSE(appSettings()->value("pxt_light_on", true).toBool());
}
