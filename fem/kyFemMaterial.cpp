/*
 * Holds what the material kinds share: a fixed-size parameter array filled from a bulk-data card
 * or a binary record and written back to either form. Parameter i comes from card field i + 1, and
 * the fields behind the parameters are kept as text. The derived kinds supply the count, the
 * labels and the card name.
 */
#include "kyFemMaterial.h"

#include "kyBdfCardFields.h"
#include "kyBdfCardWriter.h"
#include "kyFemBinary.h"
#include "kyFemMaterial1.h"
#include "kyFemMaterial2.h"
#include "kyFemMaterial8.h"
#include "kyFemMaterial9.h"

#include <cmath>

kyFemMaterial::kyFemMaterial(int type_, int count)
    : type(type_), parameterCount(count), params(new float[count]())
{
}

kyFemMaterial::~kyFemMaterial()
{
    delete[] params;
}

void kyFemMaterial::writeCard(QByteArray& out, const QString& cardName) const
{
    out += cardName.leftJustified(8).toLatin1();
    out += QString::asprintf("%-16d", id).toLatin1();
    // Each line holds four 16-column fields after its 8-column name. The id takes the first, so
    // line breaks come before i = 3, 7, 11 and so on, counted straight through parameters and
    // moreFields.
    for (int i = 0; i < parameterCount + moreFields.size(); ++i) {
        if (i > 0 && (i + 1) % 4 == 0)
            out += "\r\n*       ";
        if (i >= parameterCount) {
            out += moreFields.at(i - parameterCount).leftJustified(16).toLatin1();
            continue;
        }
        const float v = params[i];
        // Zero and magnitudes up to 1e-25 are written as a blank field.
        if (std::fabs(v) > 1e-25f)
            out += bdfImpliedExponentText(v).leftJustified(16).toLatin1();
        else
            out += QByteArray(16, ' ');
    }
    out += "\r\n";
}

const QString* kyFemMaterial::propertyLabels() const { return nullptr; }

const float* kyFemMaterial::parameters() const { return params; }

void kyFemMaterial::setParameter(int index, float value)
{
    if (index >= 0 && index < parameterCount)
        params[index] = value;
}

bool kyFemMaterial::initFromBdf(const kyBdfElementAbstract& card)
{
    const int mid = bdfInt(card, 0);
    if (mid < 1)
        return false;
    id = mid;
    name = QStringLiteral("Material") + QString::number(mid);
    m_fromCard = true;
    m_given = 0;
    for (int i = 0; i < parameterCount; ++i) {
        if (bdfRealGiven(card, i + 1)) {
            params[i] = bdfReal(card, i + 1);
            // Bit i marks a parameter the card gave, so that a given 0 differs from a blank; the
            // largest kind needs 22 of the 32 bits.
            m_given |= quint32(1) << i;
        }
    }
    // The other fields, each in a form that reads back to the same value.
    moreFields.clear();
    for (int f = parameterCount + 1; f < bdfFieldCount(card); ++f) {
        if (bdfIntGiven(card, f))
            moreFields.append(QString::number(bdfInt(card, f)));
        else if (bdfRealGiven(card, f))
            moreFields.append(QString::number(double(bdfReal(card, f)), 'g', 9));
        else
            moreFields.append(QString());
    }
    // Only trailing blanks go; inner ones hold the later fields in place.
    while (!moreFields.isEmpty() && moreFields.last().isEmpty())
        moreFields.removeLast();
    return true;
}

bool kyFemMaterial::completeIsotropic()
{
    float& e = params[0];
    float& g = params[1];
    float& nu = params[2];
    auto given = [this](int i) { return m_fromCard ? (m_given >> i & 1u) != 0 : params[i] > 0; };
    const bool hasE = given(0), hasG = given(1), hasNu = given(2);
    if (hasE && hasG && hasNu)
        return true;
    // Uses E = 2 G (1 + NU): G = 80 and NU = 0.25 give E = 200. The result is not marked as given,
    // so for a card's material a later call derives it again.
    if (!hasE && hasG && hasNu)
        e = 2.0f * g * (1.0f + nu);
    else if (!hasG && hasE && hasNu)
        g = e / (2.0f * (1.0f + nu));
    else if (!hasNu && hasE && hasG)
        nu = e / (2.0f * g) - 1.0f;
    else
        return false;
    return true;
}

bool kyFemMaterial::writeBinary(QIODevice& io) const
{
    kyWriteInt32(io, type);
    kyWriteName(io, name);
    kyWriteInt32(io, id);
    kyWriteInt32(io, parameterCount);
    for (int i = 0; i < parameterCount; ++i)
        kyWriteFloat32(io, params[i]);
    return true;
}

bool kyFemMaterial::readBinary(QIODevice& io)
{
    // The type code must already be consumed, since it selects the class in create. A count above
    // parameterCount would overrun params and is refused; a smaller one leaves the remaining
    // parameters as they were.
    qint32 count = 0;
    if (!kyReadName(io, name) || !kyReadInt32(io, id) || id < 1 || !kyReadInt32(io, count)
        || count > parameterCount)
        return false;
    for (int i = 0; i < count; ++i) {
        if (!kyReadFloat32(io, params[i]))
            return false;
    }
    return true;
}

// The caller owns the returned object.
kyFemMaterial* kyFemMaterial::create(int type)
{
    switch (type) {
    case 1: return new kyFemMaterial1;
    case 2: return new kyFemMaterial2;
    case 8: return new kyFemMaterial8;
    case 9: return new kyFemMaterial9;
    default: return nullptr;
    }
}
