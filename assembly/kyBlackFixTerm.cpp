/*
 * Sets the black-fix type and gives one colour whatever the state.
 */
#include "kyBlackFixTerm.h"

kyBlackFixTerm::kyBlackFixTerm()
{
    type = kyTERM_BLACKFIX;
}

QString kyBlackFixTerm::typeName() const
{
    return QStringLiteral("BlackFix");
}

uint32_t kyBlackFixTerm::stateColor(int) const
{
    return 0xFF000000u;
}
