#pragma once
// A small scene for the companion-file and scene-operation tests: parts P0,
// P1, P2 with the part sets S0 (P0, P1) and S1 (P1, P2), and helpers that add
// holes and fixtures.

#include "assembly/kyNetScene.h"
#include "kyTestEnv.h"

#include <QByteArray>
#include <QString>

#include <memory>

class kyHoleTerm;
class kyFixtureTerm;

namespace kytest {

std::unique_ptr<kyNetScene> makeStackScene();
// Appends a hole through the parts of part set `set` (0 or 1) at (x, y) with
// the diameter; returns it. The hole's normal is stored as (0, 0, 1).
kyHoleTerm* addHole(kyNetScene& scene, int set, float x, float y, float size);
// A new fastener (owned by the caller) with the name, force along the normal
// and hole index.
kyFixtureTerm* makeFastener(const QString& name, float force, int holeIndex);

} // namespace kytest
