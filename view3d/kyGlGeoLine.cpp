#include "kyGlGeoLine.h"

kyGlGeoLine::kyGlGeoLine()
    : kyGlGeo(LINES)
{
    setObjectName("kyGlGeoLine");
}
