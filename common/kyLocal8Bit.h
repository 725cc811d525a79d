#pragma once
// The one pair of conversions between QString and the system's "local 8-bit"
// file content. The files are Latin-1: one character is one byte, so string
// counts in binary records stay exact and files from other installations read
// back byte for byte.

#include <QByteArray>
#include <QString>

inline QByteArray kyToLocal8Bit(const QString& text)
{
    return text.toLatin1();
}

inline QString kyFromLocal8Bit(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes);
}

inline QString kyFromLocal8Bit(const char* bytes, int size)
{
    return QString::fromLatin1(bytes, size);
}
