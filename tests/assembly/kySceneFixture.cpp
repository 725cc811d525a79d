/*
 * Builds the small scene that tests start from: three parts and two part sets that share the
 * middle part, P1. The scene has to come first, because a hole takes its parts from the chosen
 * set, while a fastener only carries a hole index until it is installed.
 */
#include "kySceneFixture.h"

#include "assembly/kyFastenerTerm.h"
#include "assembly/kyHoleTerm.h"
#include "calculation/kyPartRecord.h"

#include <QFile>

namespace kytest {

std::unique_ptr<kyNetScene> makeStackScene()
{
    auto s = std::make_unique<kyNetScene>(nullptr);
    auto add = [&s](const char* name, int kind, int number, QVector<int> members) {
        auto* r = new kyPartRecord(QString::fromLatin1(name));
        r->kind = kind;
        r->number = number;
        r->members = members;
        const int self = s->partRecords.size();
        // Members must already be in partRecords, so parts are added before sets. P1 ends with the
        // groups {3, 4}, the positions of S0 and S1.
        for (int m : members)
            s->partRecords[m]->groups.append(self);
        s->partRecords.append(r);
    };
    add("P0", 0, 0, {});
    add("P1", 0, 1, {});
    add("P2", 0, 2, {});
    add("S0", 2, 0, {0, 1});
    add("S1", 2, 1, {1, 2});
    s->project.partCount = 3;
    s->sceneBox = kyBox3d(kyV3d(0, 0, 0), kyV3d(100, 100, 10));
    return s;
}

kyHoleTerm* addHole(kyNetScene& scene, int set, float x, float y, float size)
{
    auto* h = new kyHoleTerm;
    h->subAreaIndex = set;
    h->size = size;
    h->pivotPosition = kyV3d(x, y, 0);
    h->normal = kyV3d(0, 0, 1);
    for (int p : scene.partsOfSubArea(set)) {
        h->partIndices.append(p);
        h->startPositions.append(kyV3d(x, y, float(p)));
        h->endPositions.append(kyV3d(x, y, float(p)));
    }
    h->index = 0;
    // Counted before this hole is appended, so the first hole of a set gets 0.
    for (const kyHoleTerm* o : scene.holes)
        if (o->subAreaIndex == set)
            ++h->index;
    h->name = QStringLiteral("Hole%1").arg(scene.holes.size(), 2, 10, QLatin1Char('0'));
    scene.holes.append(h);
    return h;
}

kyFixtureTerm* makeFastener(const QString& name, float force, int holeIndex)
{
    auto* f = new kyFastenerTerm;
    f->name = name;
    f->forceN = force;
    f->force = kyV3d(0, 0, force);
    f->holeIndex = holeIndex;
    return f;
}

} // namespace kytest
