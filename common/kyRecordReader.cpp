/*
 * Reads fixed-size values, strings and counts in sequence from a borrowed device. The typed reads
 * go through readBytes(), which holds the shared failure flag, so a caller can read a whole record
 * and check ok() once at the end.
 */
#include "kyRecordReader.h"

#include "common/kyLocal8Bit.h"

#include <QIODevice>
#include <QtEndian>

#include <cmath>
#include <cstring>

bool kyRecordReader::readBytes(char* out, qint64 size)
{
    if (!m_ok || !m_device)
        return false;
    // A short read counts as failure, and the bytes it did consume are not put back.
    if (m_device->read(out, size) != size) {
        m_ok = false;
        return false;
    }
    return true;
}

qint64 kyRecordReader::remaining() const
{
    return m_device ? m_device->bytesAvailable() : 0;
}

int32_t kyRecordReader::readInt32()
{
    char b[4];
    if (!readBytes(b, 4))
        return 0;
    return qFromLittleEndian<qint32>(b);
}

uint32_t kyRecordReader::readUInt32()
{
    char b[4];
    if (!readBytes(b, 4))
        return 0;
    return qFromLittleEndian<quint32>(b);
}

uint8_t kyRecordReader::readUInt8()
{
    char b = 0;
    if (!readBytes(&b, 1))
        return 0;
    return static_cast<uint8_t>(b);
}

float kyRecordReader::readFloat()
{
    const uint32_t bits = readUInt32();
    float value;
    std::memcpy(&value, &bits, 4);
    return m_ok ? value : 0.0f;
}

float kyRecordReader::readFiniteFloat()
{
    const float value = readFloat();
    if (!std::isfinite(value)) {
        m_ok = false;
        return 0.0f;
    }
    return value;
}

kyV3d kyRecordReader::readFiniteV3d()
{
    const kyV3d v = readV3d();
    // A reader that has already failed yields zeros, which pass this test, so the result alone
    // does not prove success.
    if (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z))
        return v;
    m_ok = false;
    return kyV3d();
}

kyV3d kyRecordReader::readV3d()
{
    kyV3d v;
    v.x = readFloat();
    v.y = readFloat();
    v.z = readFloat();
    return v;
}

QString kyRecordReader::readString()
{
    const int32_t n = readInt32();
    if (!m_ok)
        return QString();
    // The extra byte is the NUL. Widening to 64 bits first keeps the largest count from
    // overflowing.
    if (n < 0 || qint64(n) + 1 > remaining()) {
        m_ok = false;
        return QString();
    }
    QByteArray bytes(n + 1, '\0');
    if (!readBytes(bytes.data(), n + 1))
        return QString();
    // The writer ends every string with a NUL and no name or file name holds
    // one: a NUL inside or a missing terminator means a broken record.
    if (bytes.at(n) != '\0' || std::memchr(bytes.constData(), '\0', size_t(n)) != nullptr) {
        m_ok = false;
        return QString();
    }
    return kyFromLocal8Bit(bytes.constData(), n);
}

int kyRecordReader::readCount(int elementSize)
{
    const int32_t n = readInt32();
    if (!m_ok)
        return -1;
    // For 12-byte elements, a count of 1000 needs 12000 remaining bytes. An elementSize of 0 skips
    // that check and leaves only the sign test.
    if (n < 0 || (elementSize > 0 && qint64(n) * elementSize > remaining())) {
        m_ok = false;
        return -1;
    }
    return n;
}
