#pragma once
// Writes a companion file of a project whole: the bytes go to a temporary file
// beside the target, every write is checked and flushed, and only then does
// the temporary file replace the target. A failed write leaves the old file.

#include <QByteArray>
#include <QString>

// False when the file cannot be created or not every byte reached it.
bool writeCompanionFile(const QString& path, const QByteArray& bytes);
