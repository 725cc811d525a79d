#pragma once
// Checks that every tree of a workspace panel shows what the scene holds:
// stages with their counts, parts and their neighbours, calculation nets,
// monitor points, fasteners by prototype, clamps, probes, holes by diameter
// group, stencil points and the best-fit points. Failures are test failures
// that name the tree and row.

class kyNetScene;
class kyWinWork;

namespace kytest {

void expectTreesMatchScene(const kyWinWork& panel, const kyNetScene& scene);

} // namespace kytest
