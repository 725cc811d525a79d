/*
 * Serialises a monitor point as one little-endian record: type, id, a fixed-width name, the
 * coefficient count and coefficients, a flag byte, the part and the component values. save builds
 * the record in memory and writes it in one call; load walks the same fields in the same order, so
 * a change to one needs the matching change in the other. The number of values is not stored, so
 * load must run on a point with the same componentCount as the one saved.
 */
#include "kyMonitorPointBase.h"

#include "common/kyLocal8Bit.h"

#include <QIODevice>
#include <QtEndian>

#include <cstring>

namespace {

void putInt32(QByteArray& out, int32_t v)
{
    char b[4];
    qToLittleEndian<int32_t>(v, b);
    out.append(b, 4);
}

void putFloat(QByteArray& out, float v)
{
    uint32_t u;
    std::memcpy(&u, &v, 4);
    putInt32(out, int32_t(u));
}

bool takeBytes(QIODevice* device, char* out, qint64 size)
{
    return device->read(out, size) == size;
}

bool takeInt32(QIODevice* device, int32_t& v)
{
    char b[4];
    if (!takeBytes(device, b, 4))
        return false;
    v = qFromLittleEndian<int32_t>(b);
    return true;
}

bool takeFloat(QIODevice* device, float& v)
{
    int32_t u;
    if (!takeInt32(device, u))
        return false;
    std::memcpy(&v, &u, 4);
    return true;
}

} // namespace

kyMonitorPointBase::kyMonitorPointBase(int type, int count)
    : kyMonitorPointAbstract(type), componentCount(count), values(count, 0.0f)
{
}

void kyMonitorPointBase::setIndexValues()
{
    values.resize(componentCount);
    for (int i = 0; i < componentCount; ++i)
        values[i] = float(i);
}

bool kyMonitorPointBase::save(QIODevice* device) const
{
    QByteArray out;
    putInt32(out, type);
    putInt32(out, id);
    // Cutting to 31 bytes leaves room for at least one NUL; a 5-byte name is followed by 27 NULs.
    QByteArray nameBytes = kyToLocal8Bit(name).left(kyMonitorPointNameBytes - 1);
    nameBytes.append(QByteArray(kyMonitorPointNameBytes - nameBytes.size(), '\0'));
    out.append(nameBytes);
    putInt32(out, coefficients.size());
    for (float c : coefficients)
        putFloat(out, c);
    out.append(char(flag));
    putInt32(out, part);
    for (int i = 0; i < componentCount; ++i)
        putFloat(out, values.value(i));
    return device->write(out) == out.size();
}

bool kyMonitorPointBase::load(QIODevice* device)
{
    int32_t newType, newId, count, newPart;
    char nameBytes[kyMonitorPointNameBytes];
    if (!takeInt32(device, newType) || !takeInt32(device, newId)
        || !takeBytes(device, nameBytes, kyMonitorPointNameBytes) || !takeInt32(device, count))
        return false;
    // The coefficients, the flag, the part and the values must still follow.
    const qint64 tail = 1 + 4 + qint64(componentCount) * 4;
    const qint64 left = device->isSequential() ? device->bytesAvailable() : device->size() - device->pos();
    // Checked before the vector is allocated, so a damaged count cannot ask for huge memory. With
    // 12 components tail is 53, so a count of 100 needs 453 bytes left.
    if (count < 0 || qint64(count) * 4 + tail > left)
        return false;
    QVector<float> newCoefficients(count);
    for (int i = 0; i < count; ++i)
        if (!takeFloat(device, newCoefficients[i]))
            return false;
    char newFlag;
    if (!takeBytes(device, &newFlag, 1) || !takeInt32(device, newPart))
        return false;
    QVector<float> newValues(componentCount);
    for (int i = 0; i < componentCount; ++i)
        if (!takeFloat(device, newValues[i]))
            return false;
    // Nothing is assigned until the last read has succeeded; componentCount is not touched.
    type = newType;
    id = newId;
    name = kyFromLocal8Bit(nameBytes, int(strnlen(nameBytes, kyMonitorPointNameBytes)));
    coefficients = newCoefficients;
    flag = uint8_t(newFlag);
    part = newPart;
    values = newValues;
    return true;
}
