#pragma once
// A coordinate system defined by the coordinates of three points A, B, C
// (CORD2C, CORD2R, CORD2S), given in the basic system.

#include "kyCoordSystem.h"

class kyCoordSystem2 : public kyCoordSystem
{
public:
    explicit kyCoordSystem2(int type);
    float points[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};

    const float* definingPoints() const override;
    bool initFromBdf(const kyBdfElementAbstract& card) override;
    bool writeBinary(QIODevice& io) const override;
    bool readBinary(QIODevice& io) override;
};
