// The installed-fixtures file, read into the current stage of a scene of
// eight holes: every hole that holds a fixture holds one of that stage.
#include "kyFuzzSupport.h"

#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyStage.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kyFuzzSupport::init();
    const QString path = kyFuzzSupport::writeFile("proj_fixinst.dat", kyFuzzSupport::bytes(data, size));
    auto scene = kyFuzzSupport::twoPlateScene(true);
    scene->readInstalledFixtures(path);
    const kyStage* stage = scene->currentStagePtr();
    for (const kyHoleTerm* h : scene->holes)
        if (h->installedFixture && (!stage || !stage->terms().contains(h->installedFixture)))
            std::abort();
    return 0;
}
