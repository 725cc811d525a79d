#include "kyGenTestSupport.h"

#include "kyTestEnv.h"

#include <gtest/gtest.h>

namespace kytest {

std::unique_ptr<kyGenProject> generateProject(const QString& tag, const QStringList& args, QString& dir)
{
    kyGenOptions opt;
    QString outDir, error;
    QStringList all = args;
    all << QStringLiteral("--gap-files=0") << freshDir(tag);
    if (!opt.parse(all, &outDir, &error)) {
        ADD_FAILURE() << error.toStdString();
        return nullptr;
    }
    auto project = std::make_unique<kyGenProject>(opt);
    if (!project->build(&error) || !project->write(outDir, &error)) {
        ADD_FAILURE() << error.toStdString();
        return nullptr;
    }
    dir = outDir;
    return project;
}

} // namespace kytest
