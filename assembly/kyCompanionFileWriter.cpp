/*
 * Saves bytes through QSaveFile, returning false before commit() on an empty path, failed open,
 * short write or failed flush.
 */
#include "kyCompanionFileWriter.h"

#include <QSaveFile>

bool writeCompanionFile(const QString& path, const QByteArray& bytes)
{
    if (path.isEmpty())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
