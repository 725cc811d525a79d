// The installed-fixtures file, read into the current stage of a scene of
// eight holes, added and in place of the stage: every hole that holds a
// fixture holds one of that stage, and a refused file changes no term.
#include "kyFuzzSupport.h"

#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyStage.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kyFuzzSupport::init();
    const QString path = kyFuzzSupport::writeFile("proj_fixinst.dat", kyFuzzSupport::bytes(data, size));
    // Added to the stage, and in place of it (a refused file leaves the
    // stage's terms as they were).
    for (bool replace : {false, true}) {
        auto scene = kyFuzzSupport::twoPlateScene(true);
        const kyStage* stage = scene->currentStagePtr();
        const QVector<kyThroughConnectionTerm*> before = stage ? stage->terms() : QVector<kyThroughConnectionTerm*>();
        if (!scene->readInstalledFixtures(path, replace) && stage && stage->terms() != before)
            std::abort();
        for (const kyHoleTerm* h : scene->holes)
            if (h->installedFixture && (!stage || !stage->terms().contains(h->installedFixture)))
                std::abort();
    }
    return 0;
}
