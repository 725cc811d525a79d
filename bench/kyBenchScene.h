#pragma once
// What the benchmarks that open generated projects share: a wall clock and
// the opening of a project folder's "proj.kvr" with its fixture library.

#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kyHeadlessServices.h"

#include <QString>

#include <chrono>
#include <memory>

// Seconds of the steady clock.
inline double benchNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The project of folder dir opened with its fixture library, its data
// folder set to dir (and the headless data path, where the caches go);
// null when either fails.
inline std::unique_ptr<kyNetScene> openBenchScene(const QString& dir)
{
    // The caches and files of the project's runs go to its own folder,
    // never to the current one.
    headlessServices().setDataPath(dir);
    auto s = std::make_unique<kyNetScene>(nullptr);
    if (s->openProject(dir + QStringLiteral("/proj.kvr")) != 0
        || !s->loadFixtureModelsAndLibrary(dir + QStringLiteral("/proj.kvr")))
        return nullptr;
    s->getCalcNetSet()->dataFolder = dir;
    return s;
}
