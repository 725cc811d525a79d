// Work on threads of its own finds the root of what it writes, and names
// files in its messages, from the folders the main thread published: it
// never calls into the services in force, which the main thread may give
// other folders, replace or destroy while the work runs (a project opened
// or a window closed while cache files are still being written).

#include "kyTestEnv.h"

#include "common/kyHeadlessServices.h"
#include "common/kyMainServices.h"
#include "common/kyOwnFile.h"
#include "common/kySafeFileWriter.h"
#include "common/kyServicesFolders.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace {

// Services in force while they live that count the calls for their folders
// made on any thread but the one that made them.
class WatchedServices : public kyHeadlessServices
{
public:
    WatchedServices() : m_owner(std::this_thread::get_id()) { registerWinMain(nullptr, this); }
    ~WatchedServices() override { registerWinMain(nullptr, nullptr); }
    QString dataPath() const override
    {
        note();
        return kyHeadlessServices::dataPath();
    }
    QString tempPath() const override
    {
        note();
        return kyHeadlessServices::tempPath();
    }
    static std::atomic<int> callsOffThread;

private:
    void note() const
    {
        if (std::this_thread::get_id() != m_owner)
            ++callsOffThread;
    }
    std::thread::id m_owner;
};

std::atomic<int> WatchedServices::callsOffThread{0};

void onWorker(const std::function<void()>& work)
{
    std::thread worker(work);
    worker.join();
}

QString rootOnWorker(const QString& path)
{
    QString root;
    onWorker([&]() { root = kyOwnFile::rootOf(path); });
    return root;
}

TEST(ServicesFolders, WorkersReadThePublishedFoldersAndNeverTheServices)
{
    const QString base = QFileInfo(kytest::freshDir(QStringLiteral("services-folders"))).canonicalFilePath();
    const QString first = base + QStringLiteral("/first");
    const QString second = base + QStringLiteral("/second");
    const QString headless = base + QStringLiteral("/headless");
    for (const QString& d : {first, second, headless})
        ASSERT_TRUE(QDir().mkpath(d + QStringLiteral("/sub")));
    const QString previousHeadless = headlessServices().dataPath();
    headlessServices().setDataPath(headless);
    WatchedServices::callsOffThread = 0;

    auto services = std::make_unique<WatchedServices>();
    services->setDataPath(first);
    // A whole-file write, its root and a file named in a message.
    const QString file = first + QStringLiteral("/sub/cache.bin");
    bool written = false;
    QString root, shown;
    onWorker([&]() {
        written = kySafeFileWriter::writeFile(file, "bytes", 5);
        root = kyOwnFile::rootOf(file);
        shown = shownPath(file);
    });
    EXPECT_TRUE(written);
    EXPECT_EQ(kytest::readBytes(file), QByteArray("bytes"));
    EXPECT_EQ(root, first);
    EXPECT_EQ(shown, QDir::toNativeSeparators(QStringLiteral("sub/cache.bin")));
    // The write's record of its temporary went with it.
    EXPECT_FALSE(QFileInfo::exists(first + QLatin1Char('/') + kyPendingWrites::folderName()));
    EXPECT_EQ(QDir(first + QStringLiteral("/sub")).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("cache.bin")}));

    // Other folders set on the main thread are what a worker sees next.
    services->setDataPath(second);
    EXPECT_EQ(rootOnWorker(second + QStringLiteral("/sub/x")), second);
    // With the services gone, those that stand in for them.
    services.reset();
    EXPECT_EQ(rootOnWorker(headless + QStringLiteral("/sub/x")), headless);
    EXPECT_EQ(WatchedServices::callsOffThread.load(), 0);

    headlessServices().setDataPath(previousHeadless);
}

// A name too long to read in a message keeps its start and its end, with
// the number of characters left out between them, so that a message of a
// name of a megabyte is a line of about a kilobyte that still names the
// file; a name of up to 1024 characters is shown whole. A character
// outside the basic plane (two halves in a string) is never cut in two.
TEST(ShownPath, LongNamesKeepTheirStartAndTheirEnd)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x94\xA9"); // one character, two halves
    const struct {
        const char* name;
        QString path;
        bool whole;
    } cases[] = {
        {"short", QStringLiteral("/tmp/a.txt"), true},
        {"1024 characters", QLatin1Char('/') + QString(1019, QLatin1Char('a')) + QStringLiteral(".txt"), true},
        {"1025 characters", QLatin1Char('/') + QString(1020, QLatin1Char('a')) + QStringLiteral(".txt"), false},
        {"a megabyte", QStringLiteral("/tmp/out/") + QString(1 << 20, QLatin1Char('n')) + QStringLiteral("/tbl.txt"),
         false},
        {"halves at both cuts", QStringLiteral("/") + QString(382, QLatin1Char('x')) + emoji.repeated(400) + QLatin1Char('z'),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString shown = shownPath(c.path);
        if (c.whole) {
            EXPECT_EQ(shown, c.path);
            continue;
        }
        const int cut = shown.indexOf(QLatin1String("[... "));
        ASSERT_GT(cut, 0) << shown.left(100).toStdString();
        const int after = shown.indexOf(QLatin1String(" characters ...]"), cut) + 16;
        const QString head = shown.left(cut);
        const QString tail = shown.mid(after);
        EXPECT_LE(shown.size(), 1100);
        EXPECT_GE(head.size() + tail.size(), 890);
        EXPECT_TRUE(c.path.startsWith(head));
        EXPECT_TRUE(c.path.endsWith(tail));
        // The count says how many were left out.
        EXPECT_EQ(shown.mid(cut + 5, after - 16 - cut - 5).toInt(), c.path.size() - head.size() - tail.size());
        // Whole characters only.
        EXPECT_FALSE(head.back().isHighSurrogate());
        EXPECT_FALSE(tail.front().isLowSurrogate());
    }
}

} // namespace
