#pragma once
// Generated projects opened for the tests of the edit commands and the
// scripts, with the test services pointing at the scene.

#include "kyTestServices.h"

#include "assembly/kyNetScene.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace kytest {

// Generates the project of the generator's options into a fresh folder
// named after tag; its project file, empty on failure (a test failure).
QString generatedProjectFile(const QString& tag, const QStringList& args);
// Opens the project file with its fixture library; null on failure (a test
// failure).
std::unique_ptr<kyNetScene> openProject(const QString& path);

// A generated project opened, its scene in the services, whose data folder
// is the project's folder.
struct OpenedProject
{
    QString path;
    std::unique_ptr<kyNetScene> scene;
    kyTestServices services;

    bool open(const QString& tag, const QStringList& args);
};

} // namespace kytest
