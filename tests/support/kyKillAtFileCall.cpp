// A library the batch tests preload into the program (LD_PRELOAD) to kill it
// at a chosen file call, as a crash or a power cut would stop it there.
//
// KYLN_TEST_KILL_FOLDER names a folder (absolute); the library counts the
// calls that change something in it or below it: a file opened for writing
// or made, a write, a sync, a truncation, a change of mode or owner, a
// rename, a link, a removal, a folder made or removed. KYLN_TEST_KILL_AT=N
// kills the program (SIGKILL) right before the Nth such call; with
// KYLN_TEST_KILL_LOG set, that call is first described in the file it
// names. Calls on other folders are not counted and nothing else changes.
// With KYLN_TEST_KILL_SHALLOW set, only the calls on the folder's own files
// and on its record folder ".kyln-pending" count, not those deeper below
// it. With KYLN_TEST_KILL_FROM_LOCK set, the count starts at the first
// exclusive lock (flock) taken on the folder itself: the start of a save
// that writes in it, whatever the program wrote there before.
//
// With KYLN_TEST_RUN_AT=N and KYLN_TEST_RUN_COMMAND, the library does not
// kill: right before the Nth counted call it starts the command (through
// /bin/sh, in the background, with none of these variables but
// KYLN_TEST_WAITING_FD) and waits until the command waits for a folder's
// lock (its flock of a folder finds the folder held) or has ended; then the
// program goes on. With KYLN_TEST_RUN_LOG the call is first described in
// that file. The program's exit waits for the command, whose exit status
// goes to the file KYLN_TEST_RUN_STATUS names.

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

std::atomic<long> counted{0};

const char* folder()
{
    static const char* f = std::getenv("KYLN_TEST_KILL_FOLDER");
    return f && f[0] == '/' ? f : nullptr;
}

long killAt()
{
    static const long at = [] {
        const char* v = std::getenv("KYLN_TEST_KILL_AT");
        return v ? std::strtol(v, nullptr, 10) : 0L;
    }();
    return at;
}

template <typename F>
F real(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// The path a descriptor stands for ("" when none).
std::string pathOfFd(int fd)
{
    if (!folder() || fd < 0)
        return std::string();
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char buffer[4096];
    const ssize_t n = ::readlink(link, buffer, sizeof buffer - 1);
    if (n <= 0)
        return std::string();
    std::string path(buffer, size_t(n));
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    return path;
}

std::string pathAt(int dirfd, const char* path)
{
    if (!folder() || !path)
        return std::string();
    if (path[0] == '/')
        return path;
    std::string base;
    if (dirfd == AT_FDCWD) {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd))
            base = cwd;
    } else {
        base = pathOfFd(dirfd);
    }
    return base + "/" + path;
}

bool shallow()
{
    static const bool on = std::getenv("KYLN_TEST_KILL_SHALLOW") != nullptr;
    return on;
}

bool inFolder(const std::string& path)
{
    const char* f = folder();
    if (!f || path.empty())
        return false;
    const size_t n = std::strlen(f);
    if (!(path.compare(0, n, f) == 0 && (path.size() == n || path[n] == '/')))
        return false;
    if (!shallow() || path.size() == n)
        return true;
    // The folder's own files, and its record folder with what it holds.
    const std::string rest = path.substr(n + 1);
    const size_t slash = rest.find('/');
    return slash == std::string::npos || rest.compare(0, slash, ".kyln-pending") == 0;
}

// False until the count starts (KYLN_TEST_KILL_FROM_LOCK).
std::atomic<bool> started{std::getenv("KYLN_TEST_KILL_FROM_LOCK") == nullptr};

long runAt()
{
    static const long at = [] {
        const char* v = std::getenv("KYLN_TEST_RUN_AT");
        return v && std::getenv("KYLN_TEST_RUN_COMMAND") ? std::strtol(v, nullptr, 10) : 0L;
    }();
    return at;
}

// The command started (runAt), waited for at the program's exit.
pid_t commandPid = -1;

void describe(const char* variable, long n, const char* call, const std::string& path, const std::string& other)
{
    if (const char* log = std::getenv(variable)) {
        const std::string text = std::to_string(n) + " " + call + " " + path + (other.empty() ? "" : " " + other) + "\n";
        using OpenFn = int (*)(const char*, int, ...);
        using WriteFn = ssize_t (*)(int, const void*, size_t);
        const int fd = real<OpenFn>("open")(log, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            real<WriteFn>("write")(fd, text.data(), text.size());
            ::close(fd);
        }
    }
}

// Starts the command and waits until it waits for a folder's lock or ended.
void runCommand()
{
    int signal[2];
    if (::pipe(signal) != 0)
        return;
    std::vector<std::string> kept;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.compare(0, 15, "KYLN_TEST_KILL_") == 0 || entry.compare(0, 14, "KYLN_TEST_RUN_") == 0
            || entry.compare(0, 21, "KYLN_TEST_WAITING_FD=") == 0)
            continue;
        kept.push_back(entry);
    }
    kept.push_back("KYLN_TEST_WAITING_FD=" + std::to_string(signal[1]));
    std::vector<char*> env;
    for (std::string& e : kept)
        env.push_back(&e[0]);
    env.push_back(nullptr);
    const std::string command = std::getenv("KYLN_TEST_RUN_COMMAND");
    char* argv[] = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), const_cast<char*>(command.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, signal[0]);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(signal[1]);
    if (spawned == 0) {
        commandPid = pid;
        // A byte: it waits for a lock; the end of the pipe: it ended (or
        // every program it started closed its end).
        char c;
        while (::read(signal[0], &c, 1) < 0 && errno == EINTR) {
        }
    }
    ::close(signal[0]);
}

// Counts a call on path; kills the program before the chosen one, or runs
// the command there.
void tick(const char* call, const std::string& path, const std::string& other = std::string())
{
    if (!started || (!inFolder(path) && !inFolder(other)))
        return;
    const long n = ++counted;
    if (n == runAt()) {
        describe("KYLN_TEST_RUN_LOG", n, call, path, other);
        runCommand();
        return;
    }
    if (n != killAt())
        return;
    describe("KYLN_TEST_KILL_LOG", n, call, path, other);
    ::kill(::getpid(), SIGKILL);
}

// Where the command started by another program says that it waits (-1:
// this program is no such command).
int waitingFd()
{
    static const int fd = [] {
        const char* v = std::getenv("KYLN_TEST_WAITING_FD");
        return v ? int(std::strtol(v, nullptr, 10)) : -1;
    }();
    return fd;
}

std::atomic<bool> saidWaiting{false};

struct AtExit {
    ~AtExit()
    {
        if (commandPid <= 0)
            return;
        int status = 0;
        while (::waitpid(commandPid, &status, 0) < 0 && errno == EINTR) {
        }
        if (const char* file = std::getenv("KYLN_TEST_RUN_STATUS")) {
            using OpenFn = int (*)(const char*, int, ...);
            using WriteFn = ssize_t (*)(int, const void*, size_t);
            const std::string text = std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + "\n";
            const int fd = real<OpenFn>("open")(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd >= 0) {
                real<WriteFn>("write")(fd, text.data(), text.size());
                ::close(fd);
            }
        }
    }
} atExit;

bool writes(int flags)
{
    return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
}

mode_t modeOf(int flags, va_list ap)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(ap, int)) : 0;
}

} // namespace

extern "C" {

// The four ways to open a file, each counted where it writes.
#define KY_COUNTED_OPEN(NAME, ...)                                                                                     \
    {                                                                                                                  \
        va_list ap;                                                                                                    \
        va_start(ap, flags);                                                                                           \
        const mode_t mode = modeOf(flags, ap);                                                                         \
        va_end(ap);                                                                                                    \
        if (writes(flags))                                                                                             \
            tick("open", pathAt(DIRFD, path));                                                                         \
        static auto next = real<decltype(&NAME)>(#NAME);                                                               \
        return next(__VA_ARGS__, flags, mode);                                                                         \
    }

#define DIRFD AT_FDCWD
int open(const char* path, int flags, ...) KY_COUNTED_OPEN(open, path)
int open64(const char* path, int flags, ...) KY_COUNTED_OPEN(open64, path)
#undef DIRFD
#define DIRFD dirfd
int openat(int dirfd, const char* path, int flags, ...) KY_COUNTED_OPEN(openat, dirfd, path)
int openat64(int dirfd, const char* path, int flags, ...) KY_COUNTED_OPEN(openat64, dirfd, path)
#undef DIRFD
#undef KY_COUNTED_OPEN

int creat(const char* path, mode_t mode)
{
    tick("creat", pathAt(AT_FDCWD, path));
    static auto next = real<int (*)(const char*, mode_t)>("creat");
    return next(path, mode);
}

int mkdir(const char* path, mode_t mode)
{
    tick("mkdir", pathAt(AT_FDCWD, path));
    static auto next = real<int (*)(const char*, mode_t)>("mkdir");
    return next(path, mode);
}

int mkdirat(int dirfd, const char* path, mode_t mode)
{
    tick("mkdirat", pathAt(dirfd, path));
    static auto next = real<int (*)(int, const char*, mode_t)>("mkdirat");
    return next(dirfd, path, mode);
}

int rename(const char* from, const char* to)
{
    tick("rename", pathAt(AT_FDCWD, from), pathAt(AT_FDCWD, to));
    static auto next = real<int (*)(const char*, const char*)>("rename");
    return next(from, to);
}

int renameat(int fromfd, const char* from, int tofd, const char* to)
{
    tick("renameat", pathAt(fromfd, from), pathAt(tofd, to));
    static auto next = real<int (*)(int, const char*, int, const char*)>("renameat");
    return next(fromfd, from, tofd, to);
}

int renameat2(int fromfd, const char* from, int tofd, const char* to, unsigned int flags)
{
    tick("renameat2", pathAt(fromfd, from), pathAt(tofd, to));
    static auto next = real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    return next(fromfd, from, tofd, to, flags);
}

int link(const char* from, const char* to)
{
    tick("link", pathAt(AT_FDCWD, from), pathAt(AT_FDCWD, to));
    static auto next = real<int (*)(const char*, const char*)>("link");
    return next(from, to);
}

int linkat(int fromfd, const char* from, int tofd, const char* to, int flags)
{
    tick("linkat", pathAt(fromfd, from), pathAt(tofd, to));
    static auto next = real<int (*)(int, const char*, int, const char*, int)>("linkat");
    return next(fromfd, from, tofd, to, flags);
}

int symlink(const char* target, const char* path)
{
    tick("symlink", pathAt(AT_FDCWD, path));
    static auto next = real<int (*)(const char*, const char*)>("symlink");
    return next(target, path);
}

int unlink(const char* path)
{
    tick("unlink", pathAt(AT_FDCWD, path));
    static auto next = real<int (*)(const char*)>("unlink");
    return next(path);
}

int unlinkat(int dirfd, const char* path, int flags)
{
    tick("unlinkat", pathAt(dirfd, path));
    static auto next = real<int (*)(int, const char*, int)>("unlinkat");
    return next(dirfd, path, flags);
}

int rmdir(const char* path)
{
    tick("rmdir", pathAt(AT_FDCWD, path));
    static auto next = real<int (*)(const char*)>("rmdir");
    return next(path);
}

ssize_t write(int fd, const void* data, size_t size)
{
    if (fd > 2)
        tick("write", pathOfFd(fd));
    static auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
    return next(fd, data, size);
}

ssize_t writev(int fd, const struct iovec* iov, int count)
{
    if (fd > 2)
        tick("writev", pathOfFd(fd));
    static auto next = real<ssize_t (*)(int, const struct iovec*, int)>("writev");
    return next(fd, iov, count);
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset)
{
    tick("pwrite", pathOfFd(fd));
    static auto next = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    return next(fd, data, size, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset)
{
    tick("pwrite", pathOfFd(fd));
    static auto next = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
    return next(fd, data, size, offset);
}

int fsync(int fd)
{
    tick("fsync", pathOfFd(fd));
    static auto next = real<int (*)(int)>("fsync");
    return next(fd);
}

int fdatasync(int fd)
{
    tick("fdatasync", pathOfFd(fd));
    static auto next = real<int (*)(int)>("fdatasync");
    return next(fd);
}

int ftruncate(int fd, off_t length)
{
    tick("ftruncate", pathOfFd(fd));
    static auto next = real<int (*)(int, off_t)>("ftruncate");
    return next(fd, length);
}

int ftruncate64(int fd, off_t length)
{
    tick("ftruncate", pathOfFd(fd));
    static auto next = real<int (*)(int, off_t)>("ftruncate64");
    return next(fd, length);
}

int fchmod(int fd, mode_t mode)
{
    tick("fchmod", pathOfFd(fd));
    static auto next = real<int (*)(int, mode_t)>("fchmod");
    return next(fd, mode);
}

int flock(int fd, int operation)
{
    if (!started && (operation & LOCK_EX) && folder() && pathOfFd(fd) == folder())
        started = true;
    static auto next = real<int (*)(int, int)>("flock");
    const int result = next(fd, operation);
    const int error = errno;
    // A command started by another program that finds a folder held says
    // so once: that program goes on.
    struct stat st;
    if (result != 0 && error == EWOULDBLOCK && waitingFd() >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)
        && !saidWaiting.exchange(true)) {
        using WriteFn = ssize_t (*)(int, const void*, size_t);
        real<WriteFn>("write")(waitingFd(), "w", 1);
        ::close(waitingFd());
    }
    errno = error;
    return result;
}

int fchown(int fd, uid_t uid, gid_t gid)
{
    tick("fchown", pathOfFd(fd));
    static auto next = real<int (*)(int, uid_t, gid_t)>("fchown");
    return next(fd, uid, gid);
}

} // extern "C"
