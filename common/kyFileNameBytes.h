#pragma once
// File names stored inside the system's 8-bit files (a project file's values,
// command-file lines): decoded as UTF-8 when the bytes are valid UTF-8, else
// as Latin-1. Writing the name back as the bytes it was read from is up to the
// writer, which keeps those bytes (UTF-8 for a name it made itself).

#include <QByteArray>
#include <QString>

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool kyIsValidUtf8(const char* bytes, qint64 size);

// The name the bytes spell: UTF-8 when valid, else Latin-1.
QString kyFileNameFromBytes(const QByteArray& bytes);
