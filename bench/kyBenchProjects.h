#pragma once
// What the project benchmarks share: generated two-plate projects of a given
// total count of contact nodes, and the --sizes / --repeat options.

#include "kyBenchStats.h"
#include "kyGenOptions.h"
#include "kyGenProject.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <vector>

// Writes the project the generator's arguments describe (options, then the
// folder); its folder is returned in projectDir. False with the generator's
// message in error.
inline bool writeGeneratedProject(const QStringList& args, QString& projectDir, QString& error)
{
    kyGenOptions opt;
    if (!opt.parse(args, &projectDir, &error))
        return false;
    kyGenProject gen(opt);
    return gen.build(&error) && gen.write(projectDir, &error);
}

// Writes a two-plate project of about `nodes` contact nodes (no reference
// solution, no initial-gap files) into folder; its folder is returned in
// projectDir. False with the generator's message in error.
inline bool writeBenchProject(int nodes, const QString& folder, QString& projectDir, QString& error)
{
    return writeGeneratedProject({QStringLiteral("--nodes=%1").arg(nodes / 2), QStringLiteral("--gap-files=0"),
                                  QStringLiteral("--no-reference"), folder},
                                 projectDir, error);
}

