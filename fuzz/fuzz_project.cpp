// Project-file reader of the assembly scene.
#include "kyFuzzSupport.h"

#include "assembly/kyNetScene.h"

// Stores the input as a file and loads it into a fresh scene, so no state carries over between
// inputs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kyFuzzSupport::init();
    const QString path =
        kyFuzzSupport::writeFile("proj.kvr", QByteArray(reinterpret_cast<const char*>(data), int(size)));
    kyNetScene scene(nullptr);
    scene.readProjectFile(path);
    return 0;
}
