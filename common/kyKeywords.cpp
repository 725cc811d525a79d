/*
 * Holds the shared words, card names and style sheets as arrays looked up by position, so the
 * order of entries is part of their meaning. They are built by dynamic initialisation, so static
 * initialisers in other source files cannot count on finding them filled.
 */
#include "kyKeywords.h"

const QString monitorPointTypeNames[6] = {
    QStringLiteral("MP_NODE"), QStringLiteral("MP_3D"),  QStringLiteral("MP_2D"),
    QStringLiteral("MP_ROD"),  QStringLiteral("MP_BAR"), QStringLiteral("MP_BEAM"),
};

QString monitorPointTypeName(int type)
{
    return monitorPointTypeNames[type];
}

// Entry 0 is a null string, which still compares equal to "".
const QString bdfFlagWords[5] = {
    QString(), QStringLiteral("NO"), QStringLiteral("YES"), QStringLiteral("YESA"), QStringLiteral("THRU"),
};

// Order must match kyBdfCardKindRange: CTRIA3 at 13 opens both elements and shells, CQUAD8 at 16
// ends the shells. A name missing here would compile and leave an empty last entry.
const QString bdfCardNames[bdfCardNameCount] = {
    QStringLiteral("PSOLID"), QStringLiteral("PSHELL"), QStringLiteral("PROD"),   QStringLiteral("PBAR"),
    QStringLiteral("PBEAM"),  QStringLiteral("PFAST"),  QStringLiteral("PBUSH"),  QStringLiteral("GRID"),
    QStringLiteral("SPOINT"), QStringLiteral("MAT1"),   QStringLiteral("MAT2"),   QStringLiteral("MAT8"),
    QStringLiteral("MAT9"),   QStringLiteral("CTRIA3"), QStringLiteral("CTRIA6"), QStringLiteral("CQUAD4"),
    QStringLiteral("CQUAD8"), QStringLiteral("CROD"),   QStringLiteral("CBAR"),   QStringLiteral("CBEAM"),
    QStringLiteral("CFAST"),  QStringLiteral("CBUSH"),  QStringLiteral("CTETRA"), QStringLiteral("CHEXA"),
    QStringLiteral("CPENTA"), QStringLiteral("CORD1C"), QStringLiteral("CORD1R"), QStringLiteral("CORD1S"),
    QStringLiteral("CORD2C"), QStringLiteral("CORD2R"), QStringLiteral("CORD2S"),
};

const QString scriptArgumentSeparator = QStringLiteral(", ");

const QString calcStyleSheets[3] = {
    QStringLiteral("background-color: rgb(196, 196, 196);"),
    QStringLiteral("background-color: rgb(181, 230, 29);"),
    QStringLiteral("background-color: rgb(255, 174, 201);"),
};

QList<QTreeWidgetItem*> renderOptionItems[6];
