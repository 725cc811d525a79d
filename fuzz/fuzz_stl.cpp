// STL reader (binary or ASCII, as the content says).
#include "kyFuzzSupport.h"

#include "common/kyStlMesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kyFuzzSupport::init();
    kyStlMesh mesh;
    mesh.read(kyFuzzSupport::writeFile("mesh.stl",
                                       QByteArray(reinterpret_cast<const char*>(data), int(size))));
    return 0;
}
