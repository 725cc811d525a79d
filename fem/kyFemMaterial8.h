#pragma once
// The material of a MAT8 card (7 parameters).

#include "kyFemMaterial.h"

class kyFemMaterial8 : public kyFemMaterial
{
public:
    kyFemMaterial8();
    const QString* propertyLabels() const override;
    void writeCardLarge(QByteArray& out) const override;
};
