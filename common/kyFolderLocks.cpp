#include "common/kyFolderLocks.h"

#include "common/kyCounted.h"
#include "common/kyLongRun.h"
#include "common/kyMainServices.h"
#include "common/kySessionLog.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<int> waitMs{120000};

// The thread whose runs show their waits (setWaitShown); none when off.
std::mutex waitShownMutex;
std::thread::id waitShownThread;

bool waitShownHere()
{
    const std::lock_guard<std::mutex> lock(waitShownMutex);
    return waitShownThread != std::thread::id() && waitShownThread == std::this_thread::get_id();
}

struct FolderKey {
    dev_t dev;
    ino_t ino;
    bool operator<(const FolderKey& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
    bool operator==(const FolderKey& o) const { return dev == o.dev && ino == o.ino; }
};

// The folders whose lock this thread holds, with how many runs of the
// thread hold each: a run started inside another (a file made while a save
// runs, the recovery a save makes first) does not wait for its own thread.
thread_local std::vector<std::pair<FolderKey, int>> heldOnThisThread;

int* heldCount(const FolderKey& key)
{
    for (auto& h : heldOnThisThread)
        if (h.first == key)
            return &h.second;
    return nullptr;
}

// What the wait says, by who waits.
struct WaitTexts {
    QString waiting, title, detail, stopped;
};

WaitTexts textsFor(kyFolderLocks::Who who, const QString& folder, int bound)
{
    const QString seconds = counted((bound + 999) / 1000, QStringLiteral("second"));
    WaitTexts t;
    if (who == kyFolderLocks::Who::Save) {
        t.waiting = QStringLiteral("Waiting for another save of files in %1 to end").arg(shownPath(folder));
        t.title = QStringLiteral("Waiting for another save");
        t.detail = QStringLiteral("\n(by this program or another one, or the recovery of an interrupted one); this "
                                  "save gives up after %1.\nStop gives it up now: nothing is written.")
                       .arg(seconds);
        t.stopped = QStringLiteral("The wait for another save of files in %1 was stopped").arg(shownPath(folder));
    } else {
        t.waiting = QStringLiteral("Waiting for a save of files in %1 to end before what interrupted writes left "
                                   "there is looked at")
                        .arg(shownPath(folder));
        t.title = QStringLiteral("Waiting for a save");
        t.detail = QStringLiteral("\n(by this program or another one); the wait ends after %1.\nStop leaves what "
                                  "was left there for the next open or save.")
                       .arg(seconds);
        t.stopped = QStringLiteral("The wait for a save of files in %1 was stopped").arg(shownPath(folder));
    }
    return t;
}

kyFolderLocks::End waitFor(int fd, const QString& folder, kyFolderLocks::Who who)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return kyFolderLocks::End::Taken;
    if (errno != EWOULDBLOCK) {
        // A file system without locks: runs in it cannot wait for one
        // another.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        sessionLog.writeWarning(
            QStringLiteral("Saves into %1 cannot wait for one another there (%2)").arg(shownPath(folder), reason));
        return kyFolderLocks::End::Taken;
    }
    const int bound = waitMs.load();
    const WaitTexts texts = textsFor(who, folder, bound);
    sessionLog.writeLine(texts.waiting);
    const auto start = std::chrono::steady_clock::now();
    const auto until = start + std::chrono::milliseconds(bound);
    // In the window: the wait is said there, the window keeps repainting,
    // and Stop gives it up.
    std::unique_ptr<kyLongRun> run;
    if (waitShownHere())
        run.reset(new kyLongRun(texts.title));
    // The figure shows how much of the bound has passed.
    const QString text = texts.waiting + texts.detail;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return kyFolderLocks::End::Taken;
        const auto now = std::chrono::steady_clock::now();
        if (now >= until)
            return kyFolderLocks::End::TimedOut;
        if (run) {
            const qint64 waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
            if (!run->step(waited, std::max(bound, 1), text)) {
                sessionLog.writeLine(texts.stopped);
                return kyFolderLocks::End::Stopped;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

struct kyFolderLocks::Opened {
    FolderKey key;
    int fd;
    QString folder;
};

kyFolderLocks::~kyFolderLocks()
{
    release();
}

kyFolderLocks::End kyFolderLocks::take(const QStringList& folders, Who who, QString* busy)
{
    std::vector<Opened> opened;
    for (const QString& folder : folders) {
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue; // the write there fails and says why
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            ::close(fd);
            continue;
        }
        opened.push_back({{st.st_dev, st.st_ino}, fd, folder});
    }
    return takeOpened(opened, who, busy);
}

kyFolderLocks::End kyFolderLocks::take(const QVector<int>& fds, const QStringList& shown, Who who, QString* busy)
{
    std::vector<Opened> opened;
    for (int i = 0; i < fds.size(); ++i) {
        const int fd = ::fcntl(fds.at(i), F_DUPFD_CLOEXEC, 0);
        struct stat st;
        if (fd < 0)
            continue;
        if (::fstat(fd, &st) != 0) {
            ::close(fd);
            continue;
        }
        opened.push_back({{st.st_dev, st.st_ino}, fd, shown.value(i)});
    }
    return takeOpened(opened, who, busy);
}

kyFolderLocks::End kyFolderLocks::takeOpened(std::vector<Opened>& opened, Who who, QString* busy)
{
    // One descriptor per folder, in one order.
    std::sort(opened.begin(), opened.end(), [](const Opened& a, const Opened& b) { return a.key < b.key; });
    for (size_t i = 1; i < opened.size();) {
        if (opened[i].key == opened[i - 1].key) {
            ::close(opened[i].fd);
            opened.erase(opened.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
    // A recovery inside a run that holds locks takes only what is free: a
    // wait there could close a ring with a run that waits for those locks.
    const bool mayWait = who == Who::Save || !heldHere();
    End end = End::Taken;
    for (Opened& o : opened) {
        if (end != End::Taken) {
            ::close(o.fd);
            continue;
        }
        if (int* count = heldCount(o.key)) {
            ++*count;
            ::close(o.fd);
            m_held.push_back({quint64(o.key.dev), quint64(o.key.ino), -1});
            continue;
        }
        if (mayWait) {
            end = waitFor(o.fd, o.folder, who);
        } else if (::flock(o.fd, LOCK_EX | LOCK_NB) != 0) {
            end = errno == EWOULDBLOCK ? End::Busy : End::Taken;
        }
        if (end != End::Taken) {
            if (busy)
                *busy = o.folder;
            ::close(o.fd);
            continue;
        }
        heldOnThisThread.push_back({o.key, 1});
        m_held.push_back({quint64(o.key.dev), quint64(o.key.ino), o.fd});
    }
    if (end != End::Taken)
        release();
    return end;
}

void kyFolderLocks::release()
{
    for (auto it = m_held.rbegin(); it != m_held.rend(); ++it) {
        const Held& h = *it;
        const FolderKey key{dev_t(h.dev), ino_t(h.ino)};
        for (size_t k = 0; k < heldOnThisThread.size(); ++k) {
            if (!(heldOnThisThread[k].first == key))
                continue;
            if (--heldOnThisThread[k].second == 0)
                heldOnThisThread.erase(heldOnThisThread.begin() + std::ptrdiff_t(k));
            break;
        }
        if (h.fd >= 0) {
            // Unlocked first: a descriptor taken from the caller shares
            // its open file (and the lock) with the caller's.
            ::flock(h.fd, LOCK_UN);
            ::close(h.fd);
        }
    }
    m_held.clear();
}

bool kyFolderLocks::heldHere()
{
    return !heldOnThisThread.empty();
}

bool kyFolderLocks::heldHere(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && heldCount({st.st_dev, st.st_ino}) != nullptr;
}

void kyFolderLocks::setWait(int milliseconds)
{
    waitMs = milliseconds < 0 ? 0 : milliseconds;
}

int kyFolderLocks::wait()
{
    return waitMs.load();
}

void kyFolderLocks::setWaitShown(bool on)
{
    const std::lock_guard<std::mutex> lock(waitShownMutex);
    waitShownThread = on ? std::this_thread::get_id() : std::thread::id();
}
