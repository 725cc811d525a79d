/*
 * Supplies the MAT2 labels and card name to the shared material code. The first six parameters are
 * the upper triangle of a symmetric 3 by 3 matrix, row by row.
 */
#include "kyFemMaterial2.h"

namespace {
const QString labels[7] = {
    QStringLiteral("S11 (Pa)"),
    QStringLiteral("S12 (Pa)"),
    QStringLiteral("S13 (Pa)"),
    QStringLiteral("S22 (Pa)"),
    QStringLiteral("S23 (Pa)"),
    QStringLiteral("S33 (Pa)"),
    QStringLiteral("Mass Density (Pa)"),
};
} // namespace

kyFemMaterial2::kyFemMaterial2() : kyFemMaterial(2, 7) {}

const QString* kyFemMaterial2::propertyLabels() const { return labels; }

void kyFemMaterial2::writeCardLarge(QByteArray& out) const
{
    writeCard(out, QStringLiteral("MAT2*"));
}
