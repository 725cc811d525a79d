/*
 * Sets a rivet term's type code, name and state colours, with one fallback colour for states
 * outside 0 to 2.
 */
#include "kyRivetTerm.h"

kyRivetTerm::kyRivetTerm()
{
    type = kyTERM_RIVET;
}

QString kyRivetTerm::typeName() const
{
    return QStringLiteral("Rivet");
}

uint32_t kyRivetTerm::stateColor(int state) const
{
    static const uint32_t colors[3] = {0xFF000050u, 0xFF0000C8u, 0xFF7878FFu};
    return (state >= 0 && state < 3) ? colors[state] : 0xFFFF0000u;
}
