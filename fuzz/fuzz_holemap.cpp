// Hole definitions (the hole map) of a project, read into a scene of two
// plates in one part set. A read that succeeds gives every hole as many
// positions as parts.
#include "kyFuzzSupport.h"

#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kyFuzzSupport::init();
    const QString path = kyFuzzSupport::writeFile("proj_fastmap.dat", kyFuzzSupport::bytes(data, size));
    auto scene = kyFuzzSupport::twoPlateScene(false);
    if (scene->readHoleDefinitions(path, 2, 1) == 0)
        for (const kyHoleTerm* h : scene->holes)
            if (h->partIndices.size() != h->startPositions.size() || h->partIndices.size() != h->endPositions.size())
                std::abort();
    return 0;
}
