// Companion files of a project, read into a scene of two plates in one part
// set (as the example project has): the input holds up to five files cut at
// separator lines, in the order the open reads them — hole definitions,
// fastener-hole links, fixture library, stages, installed fixtures.
#include "kyFuzzSupport.h"

#include "assembly/kyFixtureLibrary.h"
#include "assembly/kyNetScene.h"
#include "calculation/kyPartRecord.h"

#include <memory>

namespace {
std::unique_ptr<kyNetScene> makeScene()
{
    auto scene = std::make_unique<kyNetScene>(nullptr);
    auto add = [&scene](const char* name, int kind, int number, QVector<int> members) {
        auto* r = new kyPartRecord(QString::fromLatin1(name));
        r->kind = kind;
        r->number = number;
        r->members = members;
        const int self = scene->partRecords.size();
        for (int m : members)
            scene->partRecords[m]->groups.append(self);
        scene->partRecords.append(r);
    };
    add("Plate0", kyPartRecord::PART, 0, {});
    add("Plate1", kyPartRecord::PART, 1, {});
    add("Stack0", kyPartRecord::SUBAREA, 0, {0, 1});
    scene->project.partCount = 2;
    return scene;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kyFuzzSupport::init();
    const QList<QByteArray> parts = kyFuzzSupport::split(data, size, 5);
    const QString holes = kyFuzzSupport::writeFile("proj_fastmap.dat", parts[0]);
    const QString links = kyFuzzSupport::writeFile("proj_fasthole.dat", parts[1]);
    const QString library = kyFuzzSupport::writeFile("fixlib.dat", parts[2]);
    const QString stages = kyFuzzSupport::writeFile("proj_stages.bin", parts[3]);
    const QString installed = kyFuzzSupport::writeFile("proj_fixinst.dat", parts[4]);
    {
        kyFixtureLibrary lib;
        lib.read(library);
    }
    std::unique_ptr<kyNetScene> scene = makeScene();
    scene->readHoleDefinitions(holes, 2, 1);
    scene->readDiameterGroups(links);
    scene->readStages(stages);
    scene->readInstalledFixtures(installed);
    return 0;
}
