/*
 * Appends values to a growing byte array in the layout kyRecordReader expects, so the order of
 * calls defines the record.
 */
#include "kyRecordWriter.h"

#include "common/kyLocal8Bit.h"

#include <QtEndian>

#include <cstring>

void kyRecordWriter::writeInt32(int32_t value)
{
    char b[4];
    qToLittleEndian<qint32>(value, b);
    m_bytes.append(b, 4);
}

void kyRecordWriter::writeUInt32(uint32_t value)
{
    char b[4];
    qToLittleEndian<quint32>(value, b);
    m_bytes.append(b, 4);
}

void kyRecordWriter::writeUInt8(uint8_t value)
{
    m_bytes.append(static_cast<char>(value));
}

void kyRecordWriter::writeFloat(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    writeUInt32(bits);
}

void kyRecordWriter::writeV3d(const kyV3d& v)
{
    writeFloat(v.x);
    writeFloat(v.y);
    writeFloat(v.z);
}

void kyRecordWriter::writeString(const QString& text)
{
    const QByteArray bytes = kyToLocal8Bit(text);
    // The count is of converted bytes and leaves out the NUL: three bytes of text take 4 + 3 + 1 =
    // 8 bytes.
    writeInt32(bytes.size());
    m_bytes.append(bytes);
    m_bytes.append('\0');
}
