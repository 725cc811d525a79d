// The records of pending writes and the save journals they name, cleaned in a
// project folder that holds links out of it: a folder link, a file link, a
// link further down, and a temporary that is a hard link to a file outside.
// The input is the record, then the journal (beside the project file and in
// a sub-folder), then a part whose first byte, when it is 's', swaps the
// sub-folder for a link out while the cleaner works. Nothing outside the
// project may change, appear or go.
#include "kyFuzzSupport.h"

#include "common/kyPendingWrites.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <cstdlib>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace {

const QByteArray token = "eeeeeeeeeeee";

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

void put(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        std::abort();
}

// Every file below the folder (links not followed) with its bytes.
QMap<QString, QByteArray> state(const QString& folder)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QByteArray bytes = "?";
        if (info.isSymLink())
            bytes = "link " + encoded(info.symLinkTarget());
        else if (info.isDir())
            bytes = "folder";
        else {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                bytes = f.readAll();
        }
        out.insert(path.mid(folder.size()), bytes);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kyFuzzSupport::init();
    const QList<QByteArray> parts = kyFuzzSupport::split(data, size, 3);
    const QString run = kyFuzzSupport::folder() + QStringLiteral("/records");
    QDir(run).removeRecursively();
    const QString root = run + QStringLiteral("/proj");
    const QString out = run + QStringLiteral("/out");
    put(out + QStringLiteral("/secret.txt"), "outside");
    put(out + QStringLiteral("/victim/v.txt"), "outside too");
    put(out + QStringLiteral("/secret.txt.kysave-") + QString::fromLatin1(token), "outside temporary");
    put(root + QStringLiteral("/proj.kvr"), "project");
    put(root + QStringLiteral("/proj.kvr.kysave-") + QString::fromLatin1(token), "new project");
    put(root + QStringLiteral("/sub/d.txt"), "d");
    put(root + QStringLiteral("/sub/d.txt.kysave-") + QString::fromLatin1(token), "new d");
    put(root + QStringLiteral("/sub/d.txt.kysave-") + QString::fromLatin1(token) + QStringLiteral(".old"), "old d");
    ::symlink("../out", encoded(root + QStringLiteral("/lnk")).constData());
    ::symlink("../out/secret.txt", encoded(root + QStringLiteral("/flink.txt")).constData());
    ::symlink("../../out", encoded(root + QStringLiteral("/sub/back")).constData());
    ::symlink("../out/secret.txt", encoded(root + QStringLiteral("/flink.txt.kysave-") + QString::fromLatin1(token)).constData());
    ::link(encoded(out + QStringLiteral("/secret.txt")).constData(),
           encoded(root + QStringLiteral("/sub/h.txt.kysave-") + QString::fromLatin1(token)).constData());
    put(root + QStringLiteral("/.kyln-pending/w-") + QString::fromLatin1(token), parts.value(0));
    put(root + QStringLiteral("/proj.kvr.kysave-") + QString::fromLatin1(token) + QStringLiteral(".journal"),
        parts.value(1));
    put(root + QStringLiteral("/sub/x.kysave-") + QString::fromLatin1(token) + QStringLiteral(".journal"),
        parts.value(1));

    const bool swap = parts.value(2).startsWith('s');
    bool swapped = false;
    kyPendingWrites::setTestHook([&](const QString&, const QString&) {
        if (!swap || swapped)
            return;
        swapped = true;
        ::rename(encoded(root + QStringLiteral("/sub")).constData(), encoded(run + QStringLiteral("/sub-away")).constData());
        ::symlink("../out", encoded(root + QStringLiteral("/sub")).constData());
    });
    const QMap<QString, QByteArray> before = state(out);
    kyPendingWrites::clean(root);
    kyPendingWrites::clean(root);
    kyPendingWrites::setTestHook(nullptr);
    if (state(out) != before)
        std::abort();
    // Nothing beside the project, the folder outside and the folder moved
    // away.
    QStringList expected = {QStringLiteral("out"), QStringLiteral("proj")};
    if (swapped)
        expected.append(QStringLiteral("sub-away"));
    if (QDir(run).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)
        != expected)
        std::abort();
    QDir(run).removeRecursively();
    return 0;
}
