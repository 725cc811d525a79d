/*
 * Supplies the MAT8 labels and card name to the shared material code. With the id, the seven
 * parameters fill two large-field lines, the second starting at G12.
 */
#include "kyFemMaterial8.h"

namespace {
const QString labels[7] = {
    QStringLiteral("E1  (Pa)"),
    QStringLiteral("E2  (Pa)"),
    QStringLiteral("Nu12    "),
    QStringLiteral("G12 (Pa)"),
    QStringLiteral("G1Z (Pa)"),
    QStringLiteral("G2Z (Pa)"),
    QStringLiteral(""),
};
} // namespace

kyFemMaterial8::kyFemMaterial8() : kyFemMaterial(8, 7) {}

const QString* kyFemMaterial8::propertyLabels() const { return labels; }

void kyFemMaterial8::writeCardLarge(QByteArray& out) const
{
    writeCard(out, QStringLiteral("MAT8*"));
}
