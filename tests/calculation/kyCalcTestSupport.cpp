#include "kyCalcTestSupport.h"

#include "kyTestEnv.h"

#include <QFile>

#include <gtest/gtest.h>

namespace kycalctest {

std::unique_ptr<kyGenProject> generate(const QString& tag, const QStringList& args, QString& dir)
{
    kyGenOptions opt;
    QString outDir, error;
    dir = kytest::freshDir(tag);
    QStringList all = args;
    all << QStringLiteral("--gap-files=0") << dir;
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

std::unique_ptr<kyNetScene> open(const QString& dir, int* netsCode, int* problemsCode)
{
    if (netsCode)
        *netsCode = -1;
    if (problemsCode)
        *problemsCode = -1;
    auto scene = std::make_unique<kyNetScene>(nullptr);
    const int read = scene->readProjectFile(dir + QStringLiteral("/proj.kvr"));
    EXPECT_EQ(read, 0) << dir.toStdString();
    if (read != 0)
        return scene;
    scene->project.partCount = scene->project.partCount; // set by the reader
    const int nets = kyCalcModelBuilder::buildNets(scene.get());
    if (netsCode)
        *netsCode = nets;
    if (nets != 0)
        return scene;
    const int problems = kyCalcModelBuilder::buildProblems(scene.get(), dir);
    if (problemsCode)
        *problemsCode = problems;
    return scene;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace kycalctest
