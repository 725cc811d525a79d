/*
 * Sets the type code, name and state colours of a probe term.
 */
#include "kyProbeTerm.h"

kyProbeTerm::kyProbeTerm()
{
    type = kyTERM_PROBE;
}

QString kyProbeTerm::typeName() const
{
    return QStringLiteral("Probe");
}

uint32_t kyProbeTerm::stateColor(int state) const
{
    static const uint32_t colors[3] = {0xFF8C0000u, 0xFFC80000u, 0xFFFF6464u};
    return (state >= 0 && state < 3) ? colors[state] : 0xFFFF0000u;
}

void kyProbeTerm::copyFrom(const kyThroughConnectionTerm& other)
{
    copyCommon(other);
    // A copy starts as not computed, whatever the source held.
    result = 3.4e38f;
}
