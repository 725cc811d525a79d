#pragma once
// Another save's hold on a folder, as another process has it (an exclusive
// lock on a descriptor of its own), and a bound on how long saves wait for
// one, for the tests of saves that wait.

#include "common/kySaveTransaction.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kytest {

struct FolderHeld {
    int fd;
    explicit FolderHeld(const QString& folder)
        : fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    }
    void release()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    ~FolderHeld() { release(); }
    FolderHeld(const FolderHeld&) = delete;
    FolderHeld& operator=(const FolderHeld&) = delete;
};

// Saves wait at most ms while it lives.
struct LockWait {
    int previous = kySaveTransaction::lockWait();
    explicit LockWait(int ms) { kySaveTransaction::setLockWait(ms); }
    ~LockWait() { kySaveTransaction::setLockWait(previous); }
};

} // namespace kytest
