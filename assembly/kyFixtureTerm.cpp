/*
 * Reads, writes and copies the fields that fixtures share, as keyed text lines and as a binary
 * record. In both forms the force vector is what is stored, and the part along the normal is
 * derived from it again after a read. Setters change the vector and then call settleForces, which
 * a derived class can override to settle its own forces. Each reader has to take the fields in the
 * order its writer puts them.
 */
#include "kyFixtureTerm.h"

#include "common/kyRecordReader.h"
#include "common/kyRecordWriter.h"
#include "kyTextCursor.h"

#include <QIODevice>

bool kyFixtureTerm::readScalarsText(kyTextCursor& c)
{
    if (!c.key("pressure"))
        return false;
    pressure = c.real();
    if (!c.key("thickness"))
        return false;
    thickness = c.real();
    if (!c.key("length"))
        return false;
    length = c.real();
    if (!c.key("diameter"))
        return false;
    diameter = c.real();
    if (!c.key("holeIndex"))
        return false;
    holeIndex = c.integer();
    return true;
}

void kyFixtureTerm::writeScalarsText(QIODevice* device) const
{
    writeLine(device, QStringLiteral("pressure=") + realText(pressure));
    writeLine(device, QStringLiteral("thickness=") + realText(thickness));
    writeLine(device, QStringLiteral("length=") + realText(length));
    writeLine(device, QStringLiteral("diameter=") + realText(diameter));
    writeLine(device, QStringLiteral("holeIndex=") + QString::number(holeIndex));
}

bool kyFixtureTerm::readText(const char* text, const char** rest)
{
    kyTextCursor c(text);
    auto block = [&] {
        if (!readBaseText(c))
            return false;
        if (!c.key("force"))
            return false;
        force = c.vector();
        // The base block comes first because the derivation uses the term's normal.
        forceN = forceAlongNormal(force);
        if (!readScalarsText(c))
            return false;
        // The colour line is optional: without it the next token belongs to
        // the next block and stays unread.
        if (c.peek() == QLatin1String("color")) {
            c.token();
            const int r = c.integer();
            const int g = c.integer();
            const int b = c.integer();
            // The text holds no alpha, so the colour becomes opaque: 170, 170, 31 gives
            // 0xFFAAAA1F.
            color = 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
        }
        return true;
    };
    // Keys in the right order are not enough: a value that did not read as a number fails the
    // block too. On failure rest points at the place of the trouble, not past the block.
    const bool read = block() && c.numbersRead();
    if (rest)
        *rest = read ? c.position() : c.failure();
    return read;
}

bool kyFixtureTerm::writeText(QIODevice* device) const
{
    writeBaseText(device);
    writeLine(device, QStringLiteral("force=") + vectorText(force));
    writeScalarsText(device);
    writeLine(device, QStringLiteral("color=%1, %2, %3")
                          .arg((color >> 16) & 0xff)
                          .arg((color >> 8) & 0xff)
                          .arg(color & 0xff));
    return true;
}

bool kyFixtureTerm::copyFixture(const kyThroughConnectionTerm& other)
{
    if (other.type == kyTERM_BLACKFIX)
        return false;
    copyCommon(other);
    // A source that is no fixture gives only the common fields, and that still counts as a copy.
    const kyFixtureTerm* o = dynamic_cast<const kyFixtureTerm*>(&other);
    if (!o)
        return true;
    diameter = o->diameter;
    length = o->length;
    // Only a fastener hands on its colour; from other kinds the target keeps the one it has.
    if (o->type == kyTERM_FASTENER)
        color = o->color;
    force = o->force;
    forceN = o->forceN;
    forceT = o->forceT;
    pressure = o->pressure;
    thickness = o->thickness;
    holeIndex = o->holeIndex;
    rigidity = o->rigidity;
    sliping = o->sliping;
    return true;
}

void kyFixtureTerm::setForceVector(const kyV3d& f)
{
    force = f;
    settleForces();
}

void kyFixtureTerm::setForceAlongNormal(float value)
{
    // The part across the normal is kept by rebuilding the whole vector, and going through
    // setForceVector makes an override of settleForces run here as well.
    setForceVector(withForceAlong(force, normal, value));
}

void kyFixtureTerm::settleForces()
{
    forceN = forceAlongNormal(force);
}

void kyFixtureTerm::copyFrom(const kyThroughConnectionTerm& other)
{
    copyFixture(other);
}

bool kyFixtureTerm::writeBinary(QIODevice* device) const
{
    kyRecordWriter w;
    writeBaseRecord(w);
    w.writeV3d(force);
    w.writeFloat(pressure);
    w.writeFloat(length);
    w.writeFloat(thickness);
    w.writeFloat(diameter);
    w.writeInt32(holeIndex);
    w.writeUInt32(color);
    device->write(w.bytes());
    return true;
}

bool kyFixtureTerm::readBinary(QIODevice* device)
{
    kyRecordReader r(device);
    readBaseRecord(r);
    // Length comes before thickness here, the reverse of the text form. The values wait in locals
    // so that a short record leaves these fixture fields unchanged.
    const kyV3d f = r.readV3d();
    const float p = r.readFloat();
    const float len = r.readFloat();
    const float th = r.readFloat();
    const float d = r.readFloat();
    const int hole = r.readInt32();
    const uint32_t argb = r.readUInt32();
    if (!r.ok())
        return false;
    force = f;
    pressure = p;
    length = len;
    thickness = th;
    diameter = d;
    holeIndex = hole;
    color = argb;
    forceN = forceAlongNormal(force);
    return true;
}
