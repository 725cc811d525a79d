#pragma once
// The state of a scene that edits change, as text, one line per hole, stage,
// term and diameter group, every value written exactly: two scenes are
// equal by value when their texts are. With display flags off, the flags the
// view and the trees set (highlighted, tree-current, draw slot) are left out.

#include <QString>

#include <gtest/gtest.h>

class kyNetScene;

namespace kytest {

QString sceneStateText(const kyNetScene& scene, bool displayFlags = true);
// Equal texts, else the first line that differs.
::testing::AssertionResult sameSceneState(const kyNetScene& a, const kyNetScene& b, bool displayFlags = true);
::testing::AssertionResult sameSceneState(const QString& a, const QString& b);

} // namespace kytest
