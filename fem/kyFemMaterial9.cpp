/*
 * Supplies the MAT9 labels and card name to the shared material code. The first 21 parameters are
 * the upper triangle of a symmetric 6 by 6 matrix, row by row, so the diagonal terms sit at
 * indices 0, 6, 11, 15, 18 and 20.
 */
#include "kyFemMaterial9.h"

namespace {
const QString labels[22] = {
    QStringLiteral("S11 (Pa)"),
    QStringLiteral("S12 (Pa)"),
    QStringLiteral("S13 (Pa)"),
    QStringLiteral("S14 (Pa)"),
    QStringLiteral("S15 (Pa)"),
    QStringLiteral("S16 (Pa)"),
    QStringLiteral("S22 (Pa)"),
    QStringLiteral("S23 (Pa)"),
    QStringLiteral("S24 (Pa)"),
    QStringLiteral("S25 (Pa)"),
    QStringLiteral("S26 (Pa)"),
    QStringLiteral("S33 (Pa)"),
    QStringLiteral("S34 (Pa)"),
    QStringLiteral("S35 (Pa)"),
    QStringLiteral("S36 (Pa)"),
    QStringLiteral("S44 (Pa)"),
    QStringLiteral("S45 (Pa)"),
    QStringLiteral("S46 (Pa)"),
    QStringLiteral("S55 (Pa)"),
    QStringLiteral("S56 (Pa)"),
    QStringLiteral("S66 (Pa)"),
    QStringLiteral(""),
};
} // namespace

// The count must equal the number of labels, as the label pointer carries no length.
kyFemMaterial9::kyFemMaterial9() : kyFemMaterial(9, 22) {}

const QString* kyFemMaterial9::propertyLabels() const { return labels; }

void kyFemMaterial9::writeCardLarge(QByteArray& out) const
{
    writeCard(out, QStringLiteral("MAT9*"));
}
