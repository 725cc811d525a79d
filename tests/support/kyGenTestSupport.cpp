/*
 * Parses option strings, then builds and writes the project, stopping at the first step that fails
 * and recording its error as a non-fatal gtest failure.
 */
#include "kyGenTestSupport.h"

#include "kyTestEnv.h"

#include <gtest/gtest.h>

namespace kytest {

std::unique_ptr<kyGenProject> generateProject(const QString& tag, const QStringList& args, QString& dir)
{
    kyGenOptions opt;
    QString outDir, error;
    QStringList all = args;
    // No gap cloud unless the test asks for one.
    if (args.filter(QStringLiteral("--gap-files=")).isEmpty())
        all << QStringLiteral("--gap-files=0");
    all << freshDir(tag);
    if (!opt.parse(all, &outDir, &error)) {
        ADD_FAILURE() << error.toStdString();
        return nullptr;
    }
    auto project = std::make_unique<kyGenProject>(opt);
    // The short circuit keeps a project that failed to build from being written.
    if (!project->build(&error) || !project->write(outDir, &error)) {
        ADD_FAILURE() << error.toStdString();
        return nullptr;
    }
    // Set only on success; after a failure dir keeps the caller's value.
    dir = outDir;
    return project;
}

} // namespace kytest
