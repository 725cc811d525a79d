#pragma once
// What the script benchmarks share: a scene whose stage holds n fasteners,
// each in a hole of its own through two parts, and main-window services
// that keep the statements the commands write, through which the natives
// find that scene.

#include "assembly/kyFastenerTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "common/kyHeadlessServices.h"

#include <QStringList>

#include <memory>

class kyBenchRecorder : public kyHeadlessServices
{
public:
    kyBenchRecorder() { registerWinMain(nullptr, this); }
    ~kyBenchRecorder() override { registerWinMain(nullptr, nullptr); }
    int appendScriptStatement(const QString& statement) override
    {
        statements.append(statement);
        return 0;
    }
    QStringList statements;
};

inline std::unique_ptr<kyNetScene> benchFastenerStage(int n)
{
    auto scene = std::make_unique<kyNetScene>(nullptr);
    scene->project.partCount = 2;
    for (int i = 0; i < n; ++i) {
        auto* h = new kyHoleTerm;
        const float x = 5.0f * (i % 100), y = 5.0f * (i / 100);
        h->name = QStringLiteral("Hole%1").arg(i);
        h->size = 4.8f;
        h->index = i;
        h->subAreaIndex = 0;
        h->pivotPosition = kyV3d(x, y, 0);
        h->partIndices = {0, 1};
        h->startPositions = {kyV3d(x, y, 0), kyV3d(x, y, -2)};
        h->endPositions = {kyV3d(x, y, -2), kyV3d(x, y, -5)};
        h->partTransforms = QVector<kyMatrix4x4>(2);
        scene->holes.append(h);
    }
    scene->createDiameterGroups();
    scene->createStage(QStringLiteral("Stage"));
    kyFastenerTerm prototype;
    prototype.name = QStringLiteral("PG-48-25-");
    prototype.diameter = 4.8f;
    prototype.forceN = 250.0f;
    for (int i = 0; i < n; ++i)
        scene->installFixtureInHole(&prototype, i);
    return scene;
}
