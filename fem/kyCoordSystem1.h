#pragma once
// A coordinate system defined by three grid points (CORD1C, CORD1R, CORD1S);
// one object holds both systems of a two-system card.

#include "kyCoordSystem.h"

class kyCoordSystem1 : public kyCoordSystem
{
public:
    explicit kyCoordSystem1(int type);
    // G1, G2, G3 of system id, then of system secondId.
    int grids[6] = {-1, -1, -1, -1, -1, -1};

    const int* gridTriple(int k) const override;
    const int* gridIds() const override;
    bool initFromBdf(const kyBdfElementAbstract& card) override;
    bool writeBinary(QIODevice& io) const override;
    bool readBinary(QIODevice& io) override;
};
