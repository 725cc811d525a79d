#pragma once
// Generated example projects for the tests: the generator run as on its
// command line, into a fresh folder of the test's temporary tree.

#include "kyGenProject.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace kytest {

// Writes the project that the generator's options args describe (without
// initial-gap files) into a fresh folder named after tag, and returns the
// generator's project with its reference; the project's folder is returned
// in dir. A failure is a test failure and gives null.
std::unique_ptr<kyGenProject> generateProject(const QString& tag, const QStringList& args, QString& dir);

} // namespace kytest
