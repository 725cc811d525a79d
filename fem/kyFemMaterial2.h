#pragma once
// The material of a MAT2 card (7 parameters).

#include "kyFemMaterial.h"

class kyFemMaterial2 : public kyFemMaterial
{
public:
    kyFemMaterial2();
    const QString* propertyLabels() const override;
    void writeCardLarge(QByteArray& out) const override;
};
