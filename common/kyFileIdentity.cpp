/*
 * Takes snapshots of files with statx, writes them as one line of text, reads such a line back and
 * decides whether a file looked at later is still the one recorded. Both lookAt() forms fill a
 * Look through fromStatx(); textOf() writes its fields in the order in which parse() reads them,
 * so the two must change together. is() compares a parsed identity with a Look, while sameFile(),
 * asLooked() and unchanged() compare two Looks. notMade() and notKept() chain these checks into a
 * reason text, empty when the file passes.
 */
#include "common/kyFileIdentity.h"


#include <QFile>
#include <QList>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

bool fromStatx(const struct statx& sx, kyFileIdentity::Look& look)
{
    struct stat& st = look.st;
    st = {};
    st.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    st.st_ino = ino_t(sx.stx_ino);
    st.st_mode = mode_t(sx.stx_mode);
    st.st_nlink = nlink_t(sx.stx_nlink);
    st.st_uid = uid_t(sx.stx_uid);
    st.st_gid = gid_t(sx.stx_gid);
    st.st_rdev = makedev(sx.stx_rdev_major, sx.stx_rdev_minor);
    st.st_size = off_t(sx.stx_size);
    st.st_mtim.tv_sec = time_t(sx.stx_mtime.tv_sec);
    st.st_mtim.tv_nsec = long(sx.stx_mtime.tv_nsec);
    st.st_ctim.tv_sec = time_t(sx.stx_ctime.tv_sec);
    st.st_ctim.tv_nsec = long(sx.stx_ctime.tv_nsec);
    st.st_atim.tv_sec = time_t(sx.stx_atime.tv_sec);
    st.st_atim.tv_nsec = long(sx.stx_atime.tv_nsec);
    // statx sets this bit in the returned mask only where it filled in a birth time. Otherwise
    // both parts are zeroed, so that two looks without a birth time compare equal in asLooked()
    // and unchanged().
    look.hasBirth = (sx.stx_mask & STATX_BTIME) != 0;
    look.birthSec = look.hasBirth ? qint64(sx.stx_btime.tv_sec) : 0;
    look.birthNsec = look.hasBirth ? qint64(sx.stx_btime.tv_nsec) : 0;
    return true;
}

// parse() accepts exactly these four words, so a new kind has to be added there too, or its
// records read as unknown.
const char* kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return "file";
    if (S_ISLNK(mode))
        return "link";
    if (S_ISDIR(mode))
        return "folder";
    return "other";
}

} // namespace

bool kyFileIdentity::lookAt(int dir, const QString& name, Look& look)
{
    struct statx sx;
    // Without AT_SYMLINK_NOFOLLOW the target of a link would be described, and the kind "link"
    // could never be found.
    if (::statx(dir, QFile::encodeName(name).constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_BASIC_STATS | STATX_BTIME, &sx)
        != 0)
        return false;
    return fromStatx(sx, look);
}

bool kyFileIdentity::lookAt(int fd, Look& look)
{
    struct statx sx;
    // With AT_EMPTY_PATH the empty name stands for the descriptor itself, so the result does not
    // depend on what its name points to by now.
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return false;
    return fromStatx(sx, look);
}

QByteArray kyFileIdentity::textOf(const Look& look)
{
    const struct stat& st = look.st;
    QByteArray text = QByteArray::number(quint64(st.st_dev)) + ' ' + QByteArray::number(quint64(st.st_ino)) + ' '
                      + QByteArray::number(qint64(st.st_size)) + ' ' + QByteArray::number(qint64(st.st_mtim.tv_sec))
                      + ' ' + QByteArray::number(qint64(st.st_mtim.tv_nsec)) + ' ' + kindOf(st.st_mode);
    // The two dashes keep the count at eight fields: "2049 77 120 1000 5 file - -" splits into
    // eight parts, which parse() needs to read the kind.
    if (look.hasBirth)
        text += ' ' + QByteArray::number(look.birthSec) + ' ' + QByteArray::number(look.birthNsec);
    else
        text += " - -";
    return text;
}

QByteArray kyFileIdentity::textOf(const QString& path)
{
    Look look;
    // Only ENOENT counts as nothing there. Other failures give an empty text, which parse() turns
    // into an unknown identity instead of "none".
    if (!lookAt(AT_FDCWD, path, look))
        return errno == ENOENT ? QByteArray("none") : QByteArray();
    return textOf(look);
}

kyFileIdentity kyFileIdentity::parse(const QByteArray& text)
{
    kyFileIdentity id;
    if (text == "none") {
        id.m_known = id.m_none = true;
        return id;
    }
    // Five fields (device, inode, size, modification time) from an earlier
    // version; eight with the kind and the birth time ("- -" where the file
    // system keeps none).
    const QList<QByteArray> f = text.split(' ');
    if (f.size() != 5 && f.size() != 8)
        return id;
    bool ok[5];
    id.m_dev = f.at(0).toULongLong(&ok[0]);
    id.m_ino = f.at(1).toULongLong(&ok[1]);
    id.m_size = f.at(2).toLongLong(&ok[2]);
    id.m_sec = f.at(3).toLongLong(&ok[3]);
    id.m_nsec = f.at(4).toLongLong(&ok[4]);
    // One unreadable number makes the whole identity unknown. The members may then be partly
    // filled, so is() tests m_known before it compares them.
    id.m_known = ok[0] && ok[1] && ok[2] && ok[3] && ok[4];
    if (!id.m_known || f.size() == 5)
        return id;
    const QByteArray& kind = f.at(5);
    if (kind != "file" && kind != "link" && kind != "folder" && kind != "other") {
        id.m_known = false;
        return id;
    }
    id.m_hasKind = true;
    id.m_kind = kind;
    if (f.at(6) == "-" && f.at(7) == "-")
        return id;
    bool bok[2];
    id.m_birthSec = f.at(6).toLongLong(&bok[0]);
    id.m_birthNsec = f.at(7).toLongLong(&bok[1]);
    id.m_hasBirth = bok[0] && bok[1];
    // A birth time that is neither two dashes nor two numbers, such as "12 -", voids the whole
    // record; it is not taken as a record without a birth time.
    id.m_known = id.m_hasBirth;
    return id;
}

// Compares just what was recorded: a five-field record is matched without kind and birth time. The
// change time is not part of a record and so plays no role here.
bool kyFileIdentity::is(const Look& look) const
{
    const struct stat& st = look.st;
    if (!m_known || m_none)
        return false;
    if (m_dev != quint64(st.st_dev) || m_ino != quint64(st.st_ino) || m_size != qint64(st.st_size)
        || m_sec != qint64(st.st_mtim.tv_sec) || m_nsec != qint64(st.st_mtim.tv_nsec))
        return false;
    if (m_hasKind && m_kind != kindOf(st.st_mode))
        return false;
    // A file made anew in the place of the one recorded is born later, even
    // with the freed inode number. Where the file system gave a birth time
    // once, it gives one again.
    if (m_hasBirth && (!look.hasBirth || m_birthSec != look.birthSec || m_birthNsec != look.birthNsec))
        return false;
    return true;
}

// Inode numbers are unique only within one file system, hence the device as well.
bool kyFileIdentity::sameFile(const Look& a, const Look& b)
{
    return a.st.st_dev == b.st.st_dev && a.st.st_ino == b.st.st_ino;
}

bool kyFileIdentity::asLooked(const Look& now, const Look& before)
{
    // S_IFMT keeps only the file type of the mode, so changed permission bits make no difference
    // here.
    const struct stat& x = now.st;
    const struct stat& y = before.st;
    return sameFile(now, before) && (x.st_mode & S_IFMT) == (y.st_mode & S_IFMT) && x.st_size == y.st_size
           && x.st_mtim.tv_sec == y.st_mtim.tv_sec && x.st_mtim.tv_nsec == y.st_mtim.tv_nsec
           && now.hasBirth == before.hasBirth && now.birthSec == before.birthSec && now.birthNsec == before.birthNsec;
}

// Stricter than asLooked() by the change time, which also moves when permissions or the link count
// change.
bool kyFileIdentity::unchanged(const Look& a, const Look& b)
{
    const struct stat& x = a.st;
    const struct stat& y = b.st;
    return sameFile(a, b) && (x.st_mode & S_IFMT) == (y.st_mode & S_IFMT) && x.st_size == y.st_size
           && x.st_mtim.tv_sec == y.st_mtim.tv_sec && x.st_mtim.tv_nsec == y.st_mtim.tv_nsec
           && x.st_ctim.tv_sec == y.st_ctim.tv_sec && x.st_ctim.tv_nsec == y.st_ctim.tv_nsec
           && a.hasBirth == b.hasBirth && a.birthSec == b.birthSec && a.birthNsec == b.birthNsec;
}

namespace {

QString kindRefusal(const struct stat& st, const QString& what)
{
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("its %1 is a link").arg(what);
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("its %1 is not a regular file").arg(what);
    return QString();
}

} // namespace

// Each test runs only while no reason has been found, so the first failure is the one reported. An
// identity of "none" is known but never matches in is(), so it refuses any temporary.
QString kyFileIdentity::notMade(const Look& held, const Look& looked, uid_t owner) const
{
    const struct stat& st = held.st;
    const QString what = QStringLiteral("temporary");
    QString why = kindRefusal(st, what);
    if (why.isEmpty() && st.st_nlink != 1)
        why = QStringLiteral("its temporary has other links");
    if (why.isEmpty() && m_known && !is(held))
        why = QStringLiteral("its temporary is not the file its save made");
    // Ownership is asked only where no record exists to compare with.
    if (why.isEmpty() && !m_known && st.st_uid != ::geteuid() && st.st_uid != owner)
        why = QStringLiteral("its temporary belongs to another user");
    if (why.isEmpty() && !unchanged(held, looked))
        why = QStringLiteral("its temporary was replaced while the recovery ran");
    return why;
}

QString kyFileIdentity::notKept(const Look& held, const Look& looked, uid_t owner) const
{
    const struct stat& st = held.st;
    // A match with the record skips the kind and link-count tests below: what stood at the target
    // may itself have been a link, and a second name raises its link count.
    if (m_known && !m_none && is(held))
        return unchanged(held, looked) ? QString()
                                       : QStringLiteral("its kept previous file was replaced while the recovery ran");
    QString why = kindRefusal(st, QStringLiteral("kept previous file"));
    // A known identity gets here only if it did not match or is "none", so being known is reason
    // enough to refuse.
    if (why.isEmpty() && m_known)
        why = QStringLiteral("its kept previous file is not the file its save kept");
    if (why.isEmpty() && st.st_nlink != 1)
        why = QStringLiteral("its kept previous file has other links");
    if (why.isEmpty() && st.st_uid != ::geteuid() && st.st_uid != owner)
        why = QStringLiteral("its kept previous file belongs to another user");
    if (why.isEmpty() && !unchanged(held, looked))
        why = QStringLiteral("its kept previous file was replaced while the recovery ran");
    return why;
}
