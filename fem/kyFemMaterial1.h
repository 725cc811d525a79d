#pragma once
// The material of a MAT1 card (4 parameters).

#include "kyFemMaterial.h"

class kyFemMaterial1 : public kyFemMaterial
{
public:
    kyFemMaterial1();
    const QString* propertyLabels() const override;
    void writeCardLarge(QByteArray& out) const override;
};
