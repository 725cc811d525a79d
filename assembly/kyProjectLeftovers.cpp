#include "assembly/kyProjectLeftovers.h"

#include "assembly/kyClusterModelExport.h"
#include "common/kyCounted.h"
#include "common/kySaveTransaction.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

struct Entry {
    QString name;
    mode_t mode = 0;
};

// The entries of a folder with their own kind (links not followed).
QVector<Entry> entriesOf(const QString& folder)
{
    QVector<Entry> out;
    DIR* dir = ::opendir(encoded(folder).constData());
    if (!dir)
        return out;
    while (const dirent* d = ::readdir(dir)) {
        const QString name = QFile::decodeName(d->d_name);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        struct stat st;
        if (::lstat(encoded(folder + QLatin1Char('/') + name).constData(), &st) != 0)
            continue;
        out.append(Entry{name, st.st_mode});
    }
    ::closedir(dir);
    return out;
}

// True when a process holds a lock on the file or folder (a save or a
// generation that is running); the test takes no lock that stays.
bool inUse(const QString& path, bool folder)
{
    const int fd = ::open(encoded(path).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0)
        return true; // not ours to judge: left alone
    // A file system without locks has no running save to tell.
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

const QRegularExpression& journalPattern()
{
    static const QRegularExpression p(QStringLiteral("^(.+)\\.kysave-([0-9a-f]{12})\\.journal$"));
    return p;
}

const QRegularExpression& temporaryPattern()
{
    static const QRegularExpression p(QStringLiteral("^.+\\.kysave-([0-9a-f]{12})(\\.old)?$"));
    return p;
}

} // namespace

QStringList kyProjectLeftovers::clean(const QString& projectFolder)
{
    QStringList done;
    const QString root = QDir::cleanPath(QDir(projectFolder).absolutePath());
    struct stat rootStat;
    if (::stat(encoded(root).constData(), &rootStat) != 0 || !S_ISDIR(rootStat.st_mode))
        return done;

    // The folders, each before the folders below it.
    struct Folder {
        QString path;
        int depth;
    };
    QVector<Folder> folders{{root, 0}};
    bool cut = false;
    for (int i = 0; i < folders.size(); ++i) {
        if (folders.at(i).depth >= maxDepth)
            continue;
        for (const Entry& e : entriesOf(folders.at(i).path)) {
            if (!S_ISDIR(e.mode) || e.name.startsWith(QLatin1Char('.')))
                continue;
            if (folders.size() >= maxFolders) {
                cut = true;
                break;
            }
            folders.append(Folder{folders.at(i).path + QLatin1Char('/') + e.name, folders.at(i).depth + 1});
        }
    }

    // 1. Saves with a journal: finished or undone as the journal says.
    for (const Folder& f : folders) {
        QSet<QString> owners;
        for (const Entry& e : entriesOf(f.path)) {
            const QRegularExpressionMatch m = journalPattern().match(e.name);
            if (m.hasMatch() && S_ISREG(e.mode))
                owners.insert(m.captured(1));
        }
        for (const QString& owner : owners)
            done += kySaveTransaction::recover(f.path + QLatin1Char('/') + owner);
    }

    // 2. Temporaries and backups that no journal left in the folder or a
    // folder above lists (a journal lists files of its folder and below).
    QHash<QString, QSet<QString>> journalled; // folder -> tokens of its journals left
    for (const Folder& f : folders)
        for (const Entry& e : entriesOf(f.path)) {
            const QRegularExpressionMatch m = journalPattern().match(e.name);
            if (m.hasMatch())
                journalled[f.path].insert(m.captured(2));
        }
    // In the project's own folder only what a journal lists is touched, as
    // the open always did: a file there of such a name may be the user's.
    for (const Folder& f : folders) {
        if (f.depth == 0)
            continue;
        QSet<QString> tokens;
        for (QString at = f.path;; at = at.left(at.lastIndexOf(QLatin1Char('/')))) {
            tokens += journalled.value(at);
            if (at.size() <= root.size() || at.lastIndexOf(QLatin1Char('/')) <= 0)
                break;
        }
        int temporaries = 0, backups = 0;
        for (const Entry& e : entriesOf(f.path)) {
            const QRegularExpressionMatch m = temporaryPattern().match(e.name);
            if (!m.hasMatch() || !S_ISREG(e.mode) || tokens.contains(m.captured(1)))
                continue;
            const QString path = f.path + QLatin1Char('/') + e.name;
            if (inUse(path, false) || ::unlink(encoded(path).constData()) != 0)
                continue;
            ++(m.captured(2).isEmpty() ? temporaries : backups);
        }
        if (temporaries > 0)
            done.append(QStringLiteral("The temporary files of interrupted writes were removed from %1 (%2)")
                            .arg(f.path, counted(temporaries, QStringLiteral("file"))));
        if (backups > 0)
            done.append(QStringLiteral("The kept previous files of interrupted saves were removed from %1 (%2)")
                            .arg(f.path, counted(backups, QStringLiteral("file"))));
    }

    // 3. The temporary folders of exports whose process no longer runs.
    const QString partPrefix = kyClusterModelExport::temporaryFolderPrefix();
    for (const Folder& f : folders) {
        bool any = false;
        for (const Entry& e : entriesOf(f.path))
            any = any || (S_ISDIR(e.mode) && e.name.startsWith(partPrefix));
        if (any)
            done += kyClusterModelExport::removeAbandonedTemporaryFolders(f.path);
    }

    // 4. Empty cloud folders of generations killed before their first
    // member (a running generation holds a lock on its folder).
    const QString tests = root + QStringLiteral("/gaps_TEST");
    struct stat testsStat;
    if (::lstat(encoded(tests).constData(), &testsStat) == 0 && S_ISDIR(testsStat.st_mode)) {
        for (const Entry& e : entriesOf(tests)) {
            if (!S_ISDIR(e.mode) || !e.name.startsWith(QLatin1String("randGap_")))
                continue;
            const QString path = tests + QLatin1Char('/') + e.name;
            if (!entriesOf(path).isEmpty() || inUse(path, true))
                continue;
            if (::rmdir(encoded(path).constData()) == 0)
                done.append(QStringLiteral("The empty cloud folder %1 of an interrupted generation was removed")
                                .arg(path));
        }
    }
    if (cut && !done.isEmpty())
        done.append(QStringLiteral("Only the first %1 folders of %2 were searched for what interrupted saves left")
                        .arg(maxFolders)
                        .arg(root));
    return done;
}
