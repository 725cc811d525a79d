/*
 * Reads, stores and writes the fields that shell elements share, leaving each element type to
 * supply its own field positions through the constructor. A fill runs the base fill first, then
 * takes the optional fields, and a blank one keeps its default. The card writers later read those
 * defaults as "not given". The binary pair depends on both sides using the same order and the same
 * corner count.
 */
#include "kyFemElement2D.h"

#include "kyBdfCardFields.h"
#include "kyBdfCardWriter.h"
#include "kyFemBinary.h"

#include <cmath>

kyFemElement2D::kyFemElement2D(int type_, unsigned corners_, unsigned extras_, int thetaField,
                               int zoffsField, int tflagField, int firstThicknessField)
    : kyFemElement(type_, corners_, extras_), m_thetaField(thetaField), m_zoffsField(zoffsField),
      m_tflagField(tflagField), m_thicknessField(firstThicknessField)
{
    // The parentheses zero the array, and its size is fixed here for good, so every later loop
    // over it runs to cornerCount.
    thickness = new float[cornerCount]();
}

kyFemElement2D::~kyFemElement2D()
{
    delete[] thickness;
}

bool kyFemElement2D::initFromBdf(const kyBdfElementAbstract& card)
{
    if (!kyFemElement::initFromBdf(card))
        return false;
    // One field holds either kind: an integer is a coordinate system, a real is an angle. The
    // other member keeps its default.
    const kyBdfValueKind kind = bdfValueKind(card, m_thetaField);
    if (kind == kyVALUE_INT)
        mcid = bdfInt(card, m_thetaField);
    else if (kind == kyVALUE_REAL)
        theta = bdfReal(card, m_thetaField);
    if (bdfRealGiven(card, m_zoffsField))
        zoffs = bdfReal(card, m_zoffsField);
    if (bdfIntGiven(card, m_tflagField)) {
        // -1 stays the mark of a blank field, so only 0 and 1 are accepted from the card.
        const int flag = bdfInt(card, m_tflagField);
        if (flag != 0 && flag != 1)
            return false;
        tflag = flag;
    }
    for (unsigned i = 0; i < cornerCount; ++i) {
        if (bdfRealGiven(card, m_thicknessField + int(i))) {
            const float t = bdfReal(card, m_thicknessField + int(i));
            if (t < 0)
                return false;
            thickness[i] = t;
        }
    }
    return true;
}

bool kyFemElement2D::hasOrientation() const
{
    // A negative material angle is kept as well as a positive one.
    return mcid > 0 || std::fabs(theta) > 1e-5f;
}

void kyFemElement2D::writeOrientation(QByteArray& out) const
{
    if (mcid > 0)
        out += QString::asprintf("%-8d", mcid).toLatin1();
    else
        writeBdfReal8OrBlank(out, theta);
}

bool kyFemElement2D::writeBinary(QIODevice& io) const
{
    kyFemElement::writeBinary(io);
    // No length is stored with the thicknesses; readBinary takes the count from its own
    // cornerCount.
    for (unsigned i = 0; i < cornerCount; ++i)
        kyWriteFloat32(io, thickness[i]);
    kyWriteInt32(io, mcid);
    kyWriteFloat32(io, theta);
    kyWriteFloat32(io, zoffs);
    kyWriteInt32(io, tflag);
    return true;
}

bool kyFemElement2D::readBinary(QIODevice& io)
{
    if (!kyFemElement::readBinary(io))
        return false;
    for (unsigned i = 0; i < cornerCount; ++i) {
        if (!kyReadFloat32(io, thickness[i]))
            return false;
    }
    return kyReadInt32(io, mcid) && kyReadFloat32(io, theta) && kyReadFloat32(io, zoffs)
        && kyReadInt32(io, tflag);
}

void kyFemElement2D::writeCornerShellCard(QByteArray& out, const QString& cardName) const
{
    writeCardSmall(out, cardName);
    // The tests run from the last card field back to the first, because a later field needs the
    // earlier ones written to keep its column. An offset of 0.5 without thickness or flag gives
    // level 2: orientation, then offset.
    int level = 0;
    if (thickness[0] > 0)
        level = 4;
    else if (tflag > 0)
        level = 3;
    else if (std::fabs(zoffs) > 1e-6f)
        level = 2;
    else if (hasOrientation())
        level = 1;
    if (level >= 1)
        writeOrientation(out);
    if (level >= 2)
        writeBdfReal8OrBlank(out, zoffs);
    if (level >= 3) {
        // Sixteen blanks cover the continuation name and field 8, so TFLAG lands in field 9 and T1
        // in field 10.
        out += "\r\n                ";
        writeBdfInt8OrBlank(out, tflag);
    }
    if (level >= 4) {
        for (unsigned i = 0; i < cornerCount; ++i)
            writeBdfReal8OrBlank(out, thickness[i]);
    }
    out += "\r\n";
}
