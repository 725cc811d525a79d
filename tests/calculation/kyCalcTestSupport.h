#pragma once
// Generated projects opened into a scene for the contact-model tests.

#include "assembly/kyNetScene.h"
#include "calculation/kyCalcModelBuilder.h"

#include "kyGenProject.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class kyCalcNet;

namespace kycalctest {

// Writes a generated project into a fresh folder; options as on the
// generator's command line. The folder is returned in dir.
std::unique_ptr<kyGenProject> generate(const QString& tag, const QStringList& args, QString& dir);

// Reads the project file and builds the nets and the problems. The codes of
// the two steps are returned in netsCode and problemsCode (-1 when a step
// did not run).
std::unique_ptr<kyNetScene> open(const QString& dir, int* netsCode = nullptr,
                                 int* problemsCode = nullptr);

// Writes bytes to a file (replacing it).
void writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

// A scene of parts Plate0 .. Plate<n-1> in one part set, with a net set.
std::unique_ptr<kyNetScene> sceneWithParts(int n);
// Structure text: per part a grid of nx x ny nodes (spacing 1, ids
// part * 1000 + k + 1, normal (0, 0, -1)) and one quadrangle of the grid.
QByteArray structureText(int parts, int nx, int ny, const char* extraHeader = "");
// A new net registered in the scene's net set.
kyCalcNet* addNet(kyNetScene& s, int index);

} // namespace kycalctest
