// The fastener-hole links file, read into the diameter groups of a scene of
// eight holes of two diameters. Every hole keeps its group's fastener name.
#include "kyFuzzSupport.h"

#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kyFuzzSupport::init();
    const QString path = kyFuzzSupport::writeFile("proj_fasthole.dat", kyFuzzSupport::bytes(data, size));
    auto scene = kyFuzzSupport::twoPlateScene(true);
    scene->readDiameterGroups(path);
    for (const kyDiameterGroup& group : scene->diameterGroups)
        for (int k : group.holeIndices)
            if (scene->holes.at(k)->defaultFastenerName() != group.defaultFastenerName)
                std::abort();
    return 0;
}
