/*
 * Defines the fastener's kind, type name and display colours, where states 0 to 2 derive from its
 * own colour and any other state gives opaque red.
 */
#include "kyFastenerTerm.h"

#include "kyTermFunctions.h"

kyFastenerTerm::kyFastenerTerm()
{
    type = kyTERM_FASTENER;
}

QString kyFastenerTerm::typeName() const
{
    return QStringLiteral("Fastener");
}

uint32_t kyFastenerTerm::stateColor(int state) const
{
    const int r = (color >> 16) & 0xff;
    const int g = (color >> 8) & 0xff;
    const int b = color & 0xff;
    // Each component moves by its offset, upwards when it stays within 255.
    auto shift = [](int c, int d) { return c + d <= 255 ? c + d : c - d; };
    switch (state) {
    case 0:
        return color;
    case 1: {
        // The checks run in order on offsets already raised. Red 230, green 170, blue 31 give 180,
        // 250, 111, since 230 + 50 passes 255.
        int dr = 50, dg = 50, db = 50;
        if (r + 50 > 255)
            dg = db = 80;
        if (g + dg > 255)
            dr = db = 80;
        if (b + db > 255)
            dg = dr = 80;
        return kyArgb(shift(r, dr), shift(g, dg), shift(b, db), 255);
    }
    case 2:
        return kyArgb(shift(r, 10), shift(g, 10), shift(b, 10), 150);
    default:
        return 0xFFFF0000u;
    }
}
