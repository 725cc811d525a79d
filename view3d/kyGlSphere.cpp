#include "kyGlSphere.h"

kyGlSphere::kyGlSphere()
    : kyGlGeoM(TRIANGLES)
{
    setObjectName("kyGlSphere");
}
