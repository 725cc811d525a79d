#pragma once
// Compares two scenes by value: parts and their records, fixed and free
// parts, the nets' contact nodes and sub-areas with their initial gaps, the
// holes, stages and their terms, diameter groups, fixture library, monitor
// points and the project settings. File names are compared without their
// folder, so a project saved elsewhere compares equal to its source.

#include <gtest/gtest.h>

class kyNetScene;

namespace kytest {

::testing::AssertionResult scenesEqual(const kyNetScene& a, const kyNetScene& b);

} // namespace kytest
