#pragma once
// The invariant checker of the scene's fixture, hole and stage operations:
// every fixture of the current stage sits in a hole that points back at it,
// no hole points at anything else, every stored hole index is valid in every
// stage and diameter group, and no hole is held twice. The empty text when
// all hold, else what is broken.

#include <string>

class kyNetScene;

namespace kytest {

std::string checkInvariants(const kyNetScene& s);

} // namespace kytest
