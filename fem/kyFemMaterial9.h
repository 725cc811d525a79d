#pragma once
// The material of a MAT9 card (22 parameters).

#include "kyFemMaterial.h"

class kyFemMaterial9 : public kyFemMaterial
{
public:
    kyFemMaterial9();
    const QString* propertyLabels() const override;
    void writeCardLarge(QByteArray& out) const override;
};
