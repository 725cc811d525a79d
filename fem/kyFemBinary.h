#pragma once
// Little-endian 4-byte values and counted names of the binary records of the
// finite-element entities. Every read checks that the bytes were there; the
// count readers also bound a count by what the rest of the device can hold.

#include <QtGlobal>

class QIODevice;
class QString;

void kyWriteInt32(QIODevice& io, qint32 value);
void kyWriteFloat32(QIODevice& io, float value);
// A name: int32 character count n, then n bytes of Latin-1 text and a NUL.
void kyWriteName(QIODevice& io, const QString& name);

bool kyReadInt32(QIODevice& io, qint32& value);
bool kyReadFloat32(QIODevice& io, float& value);
// False when the count is 0 or less, larger than the device can hold, or the
// bytes are short.
bool kyReadName(QIODevice& io, QString& name);
// A count of items of itemBytes bytes each; false when the device cannot hold
// that many. A count of 0 or below is returned as read (callers read nothing).
bool kyReadCount(QIODevice& io, qint32& count, int itemBytes);
