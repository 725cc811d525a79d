/*
 * Keeps a drill's load as one signed amount along normal per part in partForces, from whose first
 * entry settleForces() derives forceN and force. Text stores each amount as a vector and turns it
 * back with forceAlongNormal(); the binary record stores plain numbers. Each reader must take the
 * fields in its writer's order, base fields first.
 */
#include "kyDrillTerm.h"

#include "common/kyRecordReader.h"
#include "common/kyRecordWriter.h"
#include "kyTextCursor.h"

#include <QIODevice>

kyDrillTerm::kyDrillTerm()
{
    type = kyTERM_DRILL;
}

QString kyDrillTerm::typeName() const
{
    return QStringLiteral("Drill");
}

uint32_t kyDrillTerm::stateColor(int state) const
{
    static const uint32_t colors[3] = {0xFF646464u, 0xFFB4B4B4u, 0xFFFFFFFFu};
    return (state >= 0 && state < 3) ? colors[state] : 0xFFFF0000u;
}

// An empty list gives zero; {5, 2} gives forceN 5 and force 5 * normal.
void kyDrillTerm::settleForces()
{
    forceN = partForces.isEmpty() ? 0.0f : partForces.first();
    force = normal * forceN;
}

// With forceN 8 and three parts an empty list becomes {8, 0, 0}; a filled list wins and overwrites
// forceN.
void kyDrillTerm::takeForceOnFirstPart()
{
    if (partForces.isEmpty()) {
        partForces.append(forceN);
        for (int i = 1; i < partIndices.size(); ++i)
            partForces.append(0.0f);
    }
    settleForces();
}

void kyDrillTerm::setPrototypeForce(float value)
{
    // A term without parts gets one placeholder part, so that the force has a part to belong to.
    if (partIndices.isEmpty()) {
        partIndices.append(0);
        startPositions.append(kyV3d());
        endPositions.append(kyV3d());
    }
    if (partForces.isEmpty())
        partForces.append(value);
    else
        partForces[0] = value;
    settleForces();
}

bool kyDrillTerm::readText(const char* text, const char** rest)
{
    kyTextCursor c(text);
    auto block = [&] {
        if (!readBaseText(c))
            return false;
        partForces.clear();
        // The base text comes first because it supplies the number of parts; one missing "force"
        // key fails the whole read.
        for (int i = 0; i < partIndices.size(); ++i) {
            if (!c.key("force"))
                return false;
            partForces.append(forceAlongNormal(c.vector()));
        }
        settleForces();
        return readScalarsText(c);
    };
    const bool read = block() && c.numbersRead();
    if (rest)
        *rest = read ? c.position() : c.failure();
    return read;
}

bool kyDrillTerm::writeText(QIODevice* device) const
{
    writeBaseText(device);
    // value(i) yields 0 past the end of a short list, so each part gets the line readText()
    // demands.
    for (int i = 0; i < partIndices.size(); ++i)
        writeLine(device, QStringLiteral("force=") + vectorText(normal * partForces.value(i)));
    writeScalarsText(device);
    return true;
}

void kyDrillTerm::copyFrom(const kyThroughConnectionTerm& other)
{
    if (!copyFixture(other))
        return;
    color = defaultColor;
    const kyDrillTerm* o = dynamic_cast<const kyDrillTerm*>(&other);
    if (!o || o->partForces.isEmpty() || partIndices.isEmpty())
        return;
    // The source's forces overwrite the first entries and extend the list, up
    // to the source's part count.
    const int n = qMin(o->partForces.size(), o->partIndices.size());
    // {1, 2} copied onto {9} gives {1, 2}; onto {9, 8, 7} it gives {1, 2, 7}.
    for (int i = 0; i < n; ++i) {
        if (i < partForces.size())
            partForces[i] = o->partForces.at(i);
        else
            partForces.append(o->partForces.at(i));
    }
}

bool kyDrillTerm::writeBinary(QIODevice* device) const
{
    kyRecordWriter w;
    writeBaseRecord(w);
    w.writeInt32(partForces.size());
    for (float f : partForces)
        w.writeFloat(f);
    w.writeFloat(pressure);
    w.writeFloat(length);
    w.writeFloat(thickness);
    w.writeFloat(diameter);
    w.writeInt32(holeIndex);
    device->write(w.bytes());
    return true;
}

bool kyDrillTerm::readBinary(QIODevice* device)
{
    kyRecordReader r(device);
    readBaseRecord(r);
    const int m = r.readCount(4);
    QVector<float> forces;
    for (int i = 0; i < m && r.ok(); ++i)
        forces.append(r.readFloat());
    const float p = r.readFloat();
    const float len = r.readFloat();
    const float th = r.readFloat();
    const float d = r.readFloat();
    const int hole = r.readInt32();
    // The fields after the base record wait in locals until here, so a truncated record changes
    // none of them.
    if (!r.ok())
        return false;
    partForces += forces;
    settleForces();
    pressure = p;
    length = len;
    thickness = th;
    diameter = d;
    holeIndex = hole;
    return true;
}
