#pragma once
// File helpers of the tests of saves and of the records of interrupted saves.

#include "kyTestEnv.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

namespace kytest {

// Writes the file whole, making the folders above it.
inline void writePlain(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    ASSERT_TRUE(writeBytes(path, bytes)) << path.toStdString();
}

// The path as the file system calls take it.
inline QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

} // namespace kytest
