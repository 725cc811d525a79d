/*
 * Prepares scenes for the calculation tests in two ways. One writes a generated project to disk
 * and reads it back, then builds nets and problems from it in that order, stopping at the first
 * step that fails. The other assembles a small scene in memory, to which nets are then added by
 * hand. Helpers for raw files and structure text supply input and read back results.
 */
#include "kyCalcTestSupport.h"

#include "kyTestEnv.h"

#include <QFile>

#include "calculation/kyPartRecord.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"

#include "kyGenTestSupport.h"

#include <gtest/gtest.h>

namespace kycalctest {

std::unique_ptr<kyGenProject> generate(const QString& tag, const QStringList& args, QString& dir)
{
    return kytest::generateProject(tag, args, dir);
}

std::unique_ptr<kyNetScene> open(const QString& dir, int* netsCode, int* problemsCode)
{
    // Both codes are set before the read, so an early return leaves -1 for each step not reached:
    // if buildNets fails, netsCode holds its result and problemsCode stays -1.
    if (netsCode)
        *netsCode = -1;
    if (problemsCode)
        *problemsCode = -1;
    auto scene = std::make_unique<kyNetScene>(nullptr);
    const int read = scene->readProjectFile(dir + QStringLiteral("/proj.kvr"));
    // EXPECT, since gtest's ASSERT macros need a void function. The scene returned after a failure
    // is not null, so callers must look at the codes.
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
    // A failed ASSERT leaves only this function; the calling test carries on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A file that can't be opened gives the same empty array as an empty file.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A scene of parts Plate0 .. Plate<n-1> in one part set with a net set.
std::unique_ptr<kyNetScene> sceneWithParts(int n)
{
    auto s = std::make_unique<kyNetScene>(nullptr);
    kyPartRecord* set = new kyPartRecord(QStringLiteral("Stack0"));
    set->kind = kyPartRecord::SUBAREA;
    set->number = 0;
    for (int p = 0; p < n; ++p) {
        kyPartRecord* r = new kyPartRecord(QStringLiteral("Plate%1").arg(p));
        r->kind = kyPartRecord::PART;
        r->number = p;
        // The set record is appended after the n parts, so in a list that starts empty its index
        // is n.
        r->groups.append(n);
        s->project.partNames[p] = r->name();
        s->partRecords.append(r);
        set->members.append(p);
    }
    s->partRecords.append(set);
    s->project.partCount = n;
    s->netSet = new kyCalcNetSet(s.get());
    return s;
}

// Structure text: per part a grid of nx x ny nodes (spacing 1, id part*1000
// + k + 1) and one quadrangle of the whole grid.
QByteArray structureText(int parts, int nx, int ny, const char* extraHeader)
{
    QByteArray t = "NumNodes = " + QByteArray::number(parts * nx * ny) + "\r\nNodeCoordinates\r\n"
                   "Id X Y Z Nx Ny Nz" + QByteArray(extraHeader) + "\r\n";
    // With nx = 3, part 1 and k = 4 give id 1005 at x = 1, y = 1. Ids stay unique while nx * ny is
    // at most 1000.
    for (int p = 0; p < parts; ++p)
        for (int k = 0; k < nx * ny; ++k)
            t += QByteArray::number(p * 1000 + k + 1) + " " + QByteArray::number(k % nx) + " "
                 + QByteArray::number(k / nx) + " 0 0 0 -1 0 0 " + QByteArray::number(p) + "\r\n";
    for (int p = 0; p < parts; ++p) {
        t += "QuadrangleId = " + QByteArray::number(p + 1) + "\r\nQuadSet = 0\r\nPartId = "
             + QByteArray::number(p) + "\r\nisRight = 0\r\nQuadLinks = -1, -1, -1, -1, -1, -1\r\n"
             "QuadParts = 2, 0, 1\r\nRedDivision = " + QByteArray::number(nx - 1)
             + "\r\nBlueDivision = " + QByteArray::number(ny - 1) + "\r\n";
        for (int k = 0; k < nx * ny; ++k)
            t += QByteArray::number(p * 1000 + k + 1) + (k % nx == nx - 1 ? "\r\n" : " ");
    }
    return t;
}

kyCalcNet* addNet(kyNetScene& s, int index)
{
    kyCalcNet* net = new kyCalcNet(index, &s);
    // Needs s.netSet to exist already; index 0 becomes the default net.
    if (index == 0)
        s.netSet->setDefaultNet(net);
    else
        s.netSet->addNet(net);
    return net;
}

} // namespace kycalctest
