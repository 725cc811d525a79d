/*
 * Builds terms filled with fixed values and captures what their text and binary writers produce in
 * memory, without touching the disk.
 */
#include "kyTermTestSupport.h"

#include "assembly/kyClampTerm.h"
#include "assembly/kyDrillTerm.h"
#include "assembly/kyFixtureTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyTermFunctions.h"

#include <QBuffer>

kyThroughConnectionTerm* makeSampleTerm(int kind)
{
    kyThroughConnectionTerm* t = createTerm(kind);
    t->name = QStringLiteral("Sample_%1").arg(kind);
    // Unit length, as 0.36 + 0.64 = 1, so a force along it is the normal times its size.
    t->normal = kyV3d(0.0f, 0.6f, 0.8f);
    t->pivotPosition = kyV3d(12.5f, -3.25f, 0.41f);
    t->subAreaIndex = 7;
    t->partIndices = {2, 0};
    t->startPositions = {kyV3d(1.1f, 1.6f, 0.41f), kyV3d(1.5f, 2.5f, -0.5f)};
    t->endPositions = {kyV3d(1.1f, 1.6f, 2.41f), kyV3d(1.5f, 2.5f, 3.5f)};
    // The casts pick the extra fields by the term's actual class; a term that matches none keeps
    // just the common values above.
    if (auto* f = dynamic_cast<kyFixtureTerm*>(t)) {
        // 500 x (0, 0.6, 0.8), which agrees with forceN below.
        f->force = kyV3d(0.0f, 300.0f, 400.0f); // 500 along the normal
        f->forceN = 500.0f;
        f->pressure = 0.9f;
        f->thickness = 300.0f;
        f->length = 20.0f;
        f->diameter = 3.2f;
        f->holeIndex = 4;
        f->color = 0xFF102030u;
    }
    if (auto* d = dynamic_cast<kyDrillTerm*>(t)) {
        // A drill's forceN and force vector follow its part forces.
        d->partForces = {25.0f, -7.0f};
        // Must come after partForces is set, since the total is worked out from them.
        d->settleForces();
    }
    if (auto* c = dynamic_cast<kyClampTerm*>(t)) {
        c->forces = {kyV3d(1.0f, 2.0f, 3.0f), kyV3d(-4.0f, 5.5f, 1e-5f)};
        c->thickness = 2.5f;
        c->result = 0.125f;
    }
    return t;
}

QByteArray termText(const kyThroughConnectionTerm& term)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QBuffer writes straight into bytes once open, so the array is complete without a flush or
    // close.
    buffer.open(QIODevice::WriteOnly);
    term.writeText(&buffer);
    return bytes;
}

QByteArray termRecord(const kyThroughConnectionTerm& term)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    term.writeBinary(&buffer);
    return bytes;
}
