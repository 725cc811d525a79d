#pragma once
// Generated projects opened into a scene for the contact-model tests.

#include "assembly/kyNetScene.h"
#include "calculation/kyCalcModelBuilder.h"

#include "kyGenProject.h"

#include <QString>
#include <QStringList>

#include <memory>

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

} // namespace kycalctest
