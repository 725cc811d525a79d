#pragma once
// Little-endian writing of the binary records of the model files.

#include "common/kyV3d.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

class kyRecordWriter
{
public:
    void writeInt32(int32_t value);
    void writeUInt32(uint32_t value);
    void writeUInt8(uint8_t value);
    void writeFloat(float value);
    void writeV3d(const kyV3d& v);
    // int32 character count, the characters (Latin-1) and a NUL.
    void writeString(const QString& text);

    const QByteArray& bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};
