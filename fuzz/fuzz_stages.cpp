// The stages file of a project, read into a scene of eight holes with one
// stage: a read that fails leaves that one stage current.
#include "kyFuzzSupport.h"

#include "assembly/kyNetScene.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kyFuzzSupport::init();
    const QString path = kyFuzzSupport::writeFile("proj_stages.bin", kyFuzzSupport::bytes(data, size));
    auto scene = kyFuzzSupport::twoPlateScene(true);
    if (scene->readStages(path) != 0 && (scene->stages.size() != 1 || scene->currentStage != 0))
        std::abort();
    return 0;
}
