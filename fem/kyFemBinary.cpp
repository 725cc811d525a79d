/*
 * Converts single values between memory and little-endian bytes on a QIODevice, whatever the byte
 * order of the host. Larger records are built from these calls in sequence, so a reader must
 * repeat the order of its writer exactly.
 */
#include "kyFemBinary.h"

#include "common/kyLocal8Bit.h"

#include <QIODevice>
#include <QString>
#include <QtEndian>

#include <cstring>

void kyWriteInt32(QIODevice& io, qint32 value)
{
    char bytes[4];
    qToLittleEndian<qint32>(value, bytes);
    io.write(bytes, 4);
}

void kyWriteFloat32(QIODevice& io, float value)
{
    // The bit pattern goes through an integer so that its byte order can be set; memcpy copies it
    // without breaking the aliasing rules.
    quint32 bits;
    std::memcpy(&bits, &value, 4);
    char bytes[4];
    qToLittleEndian<quint32>(bits, bytes);
    io.write(bytes, 4);
}

void kyWriteName(QIODevice& io, const QString& name)
{
    const QByteArray text = kyToLocal8Bit(name);
    kyWriteInt32(io, text.size());
    io.write(text.constData(), text.size() + 1); // with the terminating NUL
}

bool kyReadInt32(QIODevice& io, qint32& value)
{
    char bytes[4];
    if (io.read(bytes, 4) != 4)
        return false;
    value = qFromLittleEndian<qint32>(bytes);
    return true;
}

bool kyReadFloat32(QIODevice& io, float& value)
{
    char bytes[4];
    if (io.read(bytes, 4) != 4)
        return false;
    const quint32 bits = qFromLittleEndian<quint32>(bytes);
    std::memcpy(&value, &bits, 4);
    return true;
}

bool kyReadName(QIODevice& io, QString& name)
{
    qint32 n = 0;
    // Widening n before adding 1 for the NUL keeps a count of 2147483647 from overflowing.
    if (!kyReadInt32(io, n) || n <= 0 || qint64(n) + 1 > io.bytesAvailable())
        return false;
    const QByteArray text = io.read(qint64(n) + 1);
    if (text.size() != n + 1)
        return false;
    name = kyFromLocal8Bit(text.constData(), n);
    return true;
}

bool kyReadCount(QIODevice& io, qint32& count, int itemBytes)
{
    if (!kyReadInt32(io, count))
        return false;
    // The product is 64-bit so that a huge count cannot wrap; 5 items of 12 bytes need 60 bytes
    // left in the device.
    return count <= 0 || qint64(count) * itemBytes <= io.bytesAvailable();
}
