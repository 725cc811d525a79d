/*
 * Stores, copies and colours a clamp whose force list runs parallel to the part list. Both readers
 * take the base data first, because the number of parts decides how many forces are expected or
 * allowed. Writers and copyFrom go by the part count too, filling in default vectors where the
 * force list is shorter.
 */
#include "kyClampTerm.h"

#include "common/kyRecordReader.h"
#include "common/kyRecordWriter.h"
#include "kyTextCursor.h"

#include <QIODevice>

kyClampTerm::kyClampTerm()
{
    type = kyTERM_CLAMP;
}

QString kyClampTerm::typeName() const
{
    return QStringLiteral("Clamp");
}

uint32_t kyClampTerm::stateColor(int state) const
{
    static const uint32_t colors[3] = {0xFF006400u, 0xFF00B400u, 0xFF64FF64u};
    return (state >= 0 && state < 3) ? colors[state] : 0xFFFF0000u;
}

bool kyClampTerm::readText(const char* text, const char** rest)
{
    kyTextCursor c(text);
    // A missing key stops the block at once, while badly formed numbers are caught by the single
    // numbersRead check after it.
    auto block = [&] {
        if (!readBaseText(c))
            return false;
        forces.clear();
        for (int i = 0; i < partIndices.size(); ++i) {
            if (!c.key("force"))
                return false;
            forces.append(c.vector());
        }
        if (!c.key("thickness"))
            return false;
        thickness = c.real();
        return true;
    };
    const bool read = block() && c.numbersRead();
    // The caller gets the position after the record on success, or the place of the failure.
    if (rest)
        *rest = read ? c.position() : c.failure();
    return read;
}

bool kyClampTerm::writeText(QIODevice* device) const
{
    writeBaseText(device);
    for (int i = 0; i < partIndices.size(); ++i)
        writeLine(device, QStringLiteral("force=") + vectorText(forces.value(i)));
    writeLine(device, QStringLiteral("thickness=") + realText(thickness));
    return true;
}

void kyClampTerm::copyFrom(const kyThroughConnectionTerm& other)
{
    copyCommon(other);
    const kyClampTerm* o = dynamic_cast<const kyClampTerm*>(&other);
    // The list is built for this clamp's parts; a source that is no clamp gives default forces and
    // leaves result, thickness and appliedPartIndex as they were.
    QVector<kyV3d> rebuilt;
    for (int i = 0; i < partIndices.size(); ++i)
        rebuilt.append(o ? o->forces.value(i) : kyV3d());
    forces = rebuilt;
    if (o) {
        result = o->result;
        thickness = o->thickness;
        appliedPartIndex = o->appliedPartIndex;
    }
}

bool kyClampTerm::writeBinary(QIODevice* device) const
{
    kyRecordWriter w;
    writeBaseRecord(w);
    w.writeInt32(partIndices.size());
    for (int i = 0; i < partIndices.size(); ++i)
        w.writeV3d(forces.value(i));
    w.writeFloat(result);
    w.writeFloat(thickness);
    device->write(w.bytes());
    return true;
}

bool kyClampTerm::readBinary(QIODevice* device)
{
    kyRecordReader r(device);
    readBaseRecord(r);
    const int c = r.readCount(12);
    // With three parts, counts of 1 to 3 pass; a count of 2 is padded to 3 below.
    if (!r.ok() || c < 1 || c > partIndices.size())
        return false;
    // Values go into locals first, so a truncated record leaves forces, result and thickness
    // unchanged, though the base data has already been read.
    QVector<kyV3d> read;
    for (int i = 0; i < c; ++i)
        read.append(r.readV3d());
    const float res = r.readFloat();
    const float th = r.readFloat();
    if (!r.ok())
        return false;
    // A shorter force list is padded so that every part has its force.
    while (read.size() < partIndices.size())
        read.append(kyV3d());
    forces += read;
    result = res;
    thickness = th;
    return true;
}
