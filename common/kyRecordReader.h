#pragma once
// Little-endian reading of the binary records of the model files. Every read
// checks that the bytes are there; after the first failure the reader stays
// failed and every further read gives 0. Counts and string lengths taken from
// the file are checked against the bytes that remain.

#include "common/kyV3d.h"

#include <QString>

#include <cstdint>

class QIODevice;

class kyRecordReader
{
public:
    explicit kyRecordReader(QIODevice* device) : m_device(device) {}

    bool ok() const { return m_ok; }
    void fail() { m_ok = false; }

    int32_t readInt32();
    uint32_t readUInt32();
    uint8_t readUInt8();
    float readFloat();
    kyV3d readV3d();
    // As readFloat and readV3d, for values that must be finite numbers
    // (positions, directions): a value that is not (NaN, infinite) fails the
    // reader.
    float readFiniteFloat();
    kyV3d readFiniteV3d();
    // int32 character count, the characters (Latin-1) and a NUL. Fails for a
    // count that does not fit, a NUL among the characters or a missing NUL.
    QString readString();
    // Reads a count and checks that count elements of elementSize bytes can
    // still follow; fails (and returns -1) for a negative count or one that
    // does not fit.
    int readCount(int elementSize);
    // Bytes left in the device.
    qint64 remaining() const;

private:
    bool readBytes(char* out, qint64 size);

    QIODevice* m_device;
    bool m_ok = true;
};
