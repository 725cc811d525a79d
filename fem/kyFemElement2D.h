#pragma once
// A shell element (CTRIA3, CQUAD4, CTRIA6, CQUAD8) with its thicknesses,
// material angle or coordinate system, offset and thickness flag.

#include "kyFemElement.h"

class kyFemElement2D : public kyFemElement
{
public:
    ~kyFemElement2D() override;
    float* thickness = nullptr; // one per corner, 0 until given
    int mcid = -1;
    float theta = 0.0f;
    float zoffs = 0.0f;
    int tflag = -1;

    bool initFromBdf(const kyBdfElementAbstract& card) override;
    bool writeBinary(QIODevice& io) const override;
    bool readBinary(QIODevice& io) override;

protected:
    // Field indices of THETA or MCID, ZOFFS, TFLAG and T1 on the card.
    kyFemElement2D(int type, unsigned cornerCount, unsigned extraCount, int thetaField,
                   int zoffsField, int tflagField, int firstThicknessField);
    // The material angle or system is worth writing.
    bool hasOrientation() const;
    void writeOrientation(QByteArray& out) const;
    // The card of a shell without mid-side nodes (CTRIA3, CQUAD4): the
    // optional fields are written up to the last one that carries a value.
    void writeCornerShellCard(QByteArray& out, const QString& cardName) const;

private:
    int m_thetaField, m_zoffsField, m_tflagField, m_thicknessField;
};
