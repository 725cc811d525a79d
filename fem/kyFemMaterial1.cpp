/*
 * Supplies the MAT1 labels and card name to the shared material code; E, G and Nu must stay at
 * indices 0 to 2, where completeIsotropic expects them.
 */
#include "kyFemMaterial1.h"

namespace {
const QString labels[4] = {
    QStringLiteral("E  (Pa)"),
    QStringLiteral("G  (Pa)"),
    QStringLiteral("Nu     "),
    QStringLiteral(""),
};
} // namespace

kyFemMaterial1::kyFemMaterial1() : kyFemMaterial(1, 4) {}

const QString* kyFemMaterial1::propertyLabels() const { return labels; }

void kyFemMaterial1::writeCardLarge(QByteArray& out) const
{
    writeCard(out, QStringLiteral("MAT1*"));
}
