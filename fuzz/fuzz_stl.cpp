// STL readers: the same bytes as a binary and as an ASCII mesh file.
#include "kyFuzzSupport.h"

#include "common/kyStlMesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kyFuzzSupport::init();
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    {
        kyStlMesh mesh;
        mesh.readBinary(kyFuzzSupport::writeFile("mesh.stl", bytes));
    }
    {
        kyStlMesh mesh;
        mesh.readAscii(kyFuzzSupport::writeFile("mesh_text.stl", bytes));
    }
    return 0;
}
