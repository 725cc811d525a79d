#pragma once
// Generated projects opened for the arrangement tests, and the independent
// check of an arrangement: a fresh scene opened from the project's files with
// the arrangement's fasteners installed, solved from scratch.

#include "assembly/kyNetScene.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

namespace kyarrtest {

// Writes a generated project (options as on the generator's command line)
// into a fresh folder (returned in dir) and opens it.
std::unique_ptr<kyNetScene> generateAndOpen(const QString& tag, const QStringList& args, QString& dir);
// Opens the project of the folder into a new scene.
std::unique_ptr<kyNetScene> openProject(const QString& dir);

// Objective of an arrangement solved from scratch: the project opened
// anew, the default fasteners of the holes added to its current stage and
// the current net solved, for the initial gaps (or for every member of the
// cloud, when given: the largest maximum gap, or the mean percentage).
struct Fresh {
    float maxGap = 0.0f;
    float percent = 0.0f;
    // Hole gaps of the solve (of the last member over a cloud).
    QVector<float> holeGaps;
    bool ok = false;
};
Fresh freshSolve(const QString& dir, const QVector<int>& holes, float threshold = -1.0f,
                 const QVector<QVector<QVector<float>>>& cloud = {});

// Writes a cloud of members perturbed copies of the scene's initial gap
// (amplitude in mm) as gap files into folder; returns the members.
QVector<QVector<QVector<float>>> writeGapCloud(kyNetScene& scene, const QString& folder, int members,
                                               float amplitude);

// Everything of the scene that a run may touch, for comparing by value:
// the current stage's terms (name and hole), each hole's fixture, the
// initial gaps.
QStringList sceneState(const kyNetScene& scene);

// The holes that hold a fixture, ascending.
QVector<int> fastenedHoles(const kyNetScene& scene);
// The holes without a fixture, ascending.
QVector<int> emptyHoles(const kyNetScene& scene);

// Adds a drill and a fastener of another type than the hole's default in
// two empty holes, and a clamp and a probe at the first term of the stage.
void addOtherKinds(kyNetScene& s);

} // namespace kyarrtest
