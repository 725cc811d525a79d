#include "kyGlStl.h"

kyGlStl::kyGlStl()
    : kyGlGeoM(TRIANGLES | LINES)
{
    setObjectName("kyGlStl");
    box.makeEmpty();
}
