// Removal of the rigid motion of a buttstrap part from 3-D results.

#include "kyCalcTestSupport.h"
#include "kyTestEnv.h"
#include "common/kyHeadlessServices.h"
#include "assembly/kyHoleTerm.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyComplexNode.h"
#include "calculation/kyProblemSet.h"
#include "calculation/kySubArea.h"
#include "solver/kyDenseMatrix.h"
#include "solver/kyQuadraticProblem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace kycalctest;

namespace {

void expectNear(const kyV3d& a, const kyV3d& b, float tol = 2e-6f)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// One buttstrap part: three 3-D hole nodes at the given positions (holes
// named by names) and one 2-D node; normal z, tangent x. The 3-D primal
// problem's block is 2 I with a coupling 1 between the first tangential
// unknown of hole node 0 and the 2-D node.
struct Fixture {
    std::unique_ptr<kyNetScene> scene;
    kyProblemSet* set = nullptr;

    Fixture(const QVector<kyV3d>& positions, const QStringList& names, const QVector<kyV3d>& disp)
    {
        scene = sceneWithParts(1);
        scene->project.partNames[0] = QStringLiteral("buttstrap0");
        kyCalcNet* net = addNet(*scene, 0);
        for (int i = 0; i < 4; ++i) {
            kyComplexNode c;
            c.nodeId = i + 1;
            c.partIndex = 0;
            c.position = i < 3 ? positions.at(i) : kyV3d(5.0f, 5.0f, 0.0f);
            c.normal = kyV3d(0.0f, 0.0f, 1.0f);
            c.tangent = kyV3d(1.0f, 0.0f, 0.0f);
            c.is3D = i < 3;
            c.displacement = i < 3 ? disp.at(i) : kyV3d(0.0f, 0.0f, 0.3f);
            c.force = kyV3d(0.0f, 0.0f, 1.0f + i);
            scene->complexNodes.append(c);
            net->nodes.append(i);
        }
        for (int h = 0; h < 3; ++h) {
            kySubArea a;
            a.index = h;
            a.nodes = {h};
            a.parts = {0};
            scene->subAreas.append(a);
            kyHoleTerm* hole = new kyHoleTerm;
            hole->name = names.at(h);
            hole->partIndices = {0};
            hole->netLocations = {h};
            scene->holes.append(hole);
        }
        set = scene->problemSet;
        kyQuadraticProblem* P = set->addProblem(0, true);
        kyDenseMatrix* K = new kyDenseMatrix(10, 10);
        for (int i = 0; i < 10; ++i)
            K->data[size_t(i) * 10 + i] = 2.0;
        K->data[1 * 10 + 9] = K->data[9 * 10 + 1] = 1.0;
        P->blocks.push_back(K);
        set->storeButtstrapResults(0);
    }
    kyComplexNode node(int i) const { return scene->complexNodes.at(i); }
};

struct CwdGuard {
    QString old = QDir::currentPath();
    explicit CwdGuard(const QString& dir) { QDir::setCurrent(dir); }
    ~CwdGuard() { QDir::setCurrent(old); }
};

QStringList lines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

} // namespace

TEST(RigidMotion, LookUps)
{
    Fixture f({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {"H7", "H17", "X"},
              {{0.1f, 0, 0.5f}, {0.3f, 0, 0}, {0.3f, 0, 0}});
    EXPECT_EQ(f.set->findButtstrapPart("buttstrap0"), 0);
    EXPECT_EQ(f.set->findButtstrapPart("buttstrap"), -1);
    // Tangential length ignores the normal part; ties keep the earlier node.
    EXPECT_EQ(f.set->minTangentialNode({0, 1, 2}), 0);
    EXPECT_EQ(f.set->maxTangentialNode({0, 1, 2}), 1);
    EXPECT_EQ(f.set->maxTangentialNode({3}), -1); // only a normal displacement
}

// Centre at hole "H7": a shift m0 plus a rotation 0.01 about z through the
// centre node. Removing both leaves every node with the centre's residual e.
TEST(RigidMotion, CentreAtHoleRemovesShiftAndRotation)
{
    // The reports go to the project's folder, not to the current one.
    const QString dir = kytest::freshDir("rigid-hole");
    const QString elsewhere = kytest::freshDir("rigid-hole-cwd");
    CwdGuard cwd(elsewhere);
    Fixture f({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {"H7", "H17", "X"},
              {{0.1f, 0.2f, 0}, {0.1f, 0.21f, 0}, {0.09f, 0.2f, 0}});
    f.set->dataFolder = dir;
    f.set->removeShift = true;
    f.set->removeRotation = true;
    f.set->automaticRotationCentre = false;
    f.set->buttstrapParts.at(0)->holeIndex = 7;
    const QList<kyV3d> r = f.set->removeRigidMotion(0, 0);
    ASSERT_EQ(r.size(), 1);
    const kyV3d m(0.29f / 3, 0.61f / 3, 0);
    expectNear(r.at(0), m);
    const kyV3d e = kyV3d(0.1f, 0.2f, 0) - m;
    for (int i = 0; i < 3; ++i)
        expectNear(f.node(i).displacement, e);
    // Forces: + 2 (rigid.x, rigid.y, 0) with rigid = omega x r + m.
    expectNear(f.node(0).force, kyV3d(2 * m.x, 2 * m.y, 1));
    expectNear(f.node(1).force, kyV3d(2 * m.x, 2 * (m.y + 0.01f), 2));
    expectNear(f.node(2).force, kyV3d(2 * (m.x - 0.01f), 2 * m.y, 3));
    // The 2-D node keeps its displacement and gets the normal coupling m.x.
    expectNear(f.node(3).displacement, kyV3d(0, 0, 0.3f));
    expectNear(f.node(3).force, kyV3d(0, 0, 4 + m.x));

    const QStringList rot = lines(dir + "/rotAxis.txt");
    ASSERT_EQ(rot.size(), 2); // the centre node gives no estimate
    for (const QString& l : rot) {
        const QStringList v = l.split(QStringLiteral("  "));
        ASSERT_EQ(v.size(), 3) << l.toStdString();
        EXPECT_NEAR(v.at(2).toDouble(), 0.01, 1e-6);
    }
    const QStringList fin = lines(dir + "/finRotAxis.txt");
    ASSERT_EQ(fin.size(), 1);
    EXPECT_NEAR(fin.at(0).split(QStringLiteral("  ")).at(2).toDouble(), 0.01, 1e-6);

    // Restoring gives back the results of the solve.
    f.set->restoreRigidMotion(0, 0);
    expectNear(f.node(1).displacement, kyV3d(0.1f, 0.21f, 0), 0);
    expectNear(f.node(3).force, kyV3d(0, 0, 4), 0);
    // A second removal appends again.
    f.set->removeRigidMotion(0, 0);
    EXPECT_EQ(lines(dir + "/rotAxis.txt").size(), 4);
    EXPECT_TRUE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());

    // Without any data folder the motion is still removed, and the reports
    // are not written anywhere (never "/rotAxis.txt").
    const QString data = headlessServices().dataPath();
    headlessServices().setDataPath(QString());
    Fixture bare({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {"H7", "H17", "X"},
                 {{0.1f, 0.2f, 0}, {0.1f, 0.21f, 0}, {0.09f, 0.2f, 0}});
    bare.set->removeShift = true;
    bare.set->removeRotation = true;
    bare.set->automaticRotationCentre = false;
    bare.set->buttstrapParts.at(0)->holeIndex = 7;
    const bool rootHad = QFileInfo::exists(QStringLiteral("/rotAxis.txt"));
    const QList<kyV3d> removed = bare.set->removeRigidMotion(0, 0);
    headlessServices().setDataPath(data);
    ASSERT_EQ(removed.size(), 1);
    expectNear(removed.at(0), m);
    expectNear(bare.node(1).displacement, e);
    EXPECT_EQ(QFileInfo::exists(QStringLiteral("/rotAxis.txt")), rootHad);
    EXPECT_TRUE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// Automatic centre: a pure rotation about (0.5, 0.5) is found from the
// nodes of least and most tangential displacement and removed.
TEST(RigidMotion, AutomaticCentreAndOptions)
{
    const QString dir = kytest::freshDir("rigid-auto");
    const QVector<kyV3d> p = {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}};
    const kyV3d c(0.5f, 0.5f, 0), w(0, 0, 0.01f);
    QVector<kyV3d> u;
    for (const kyV3d& q : p)
        u.append(w.cross(q - c));
    const kyV3d m = (u[0] + u[1] + u[2]) * (1.0f / 3);

    struct Case {
        bool shift, rotation, zOnly;
    };
    for (const Case k : {Case{false, true, false}, Case{false, true, true}, Case{false, false, false},
                         Case{true, false, false}}) {
        SCOPED_TRACE(QString("shift %1 rotation %2 zOnly %3").arg(k.shift).arg(k.rotation).arg(k.zOnly).toStdString());
        Fixture f(p, {"A", "B", "C"}, u);
        f.set->dataFolder = dir;
        f.set->removeShift = k.shift;
        f.set->removeRotation = k.rotation;
        f.set->rotationAboutZOnly = k.zOnly;
        const QList<kyV3d> r = f.set->removeRigidMotion(0, 0);
        ASSERT_EQ(r.size(), 1);
        expectNear(r.at(0), m);
        for (int i = 0; i < 3; ++i) {
            kyV3d expected = u[i];
            kyV3d rigid = m;
            if (k.shift)
                expected -= m;
            if (k.rotation) {
                expected = kyV3d(0, 0, 0);
                rigid = u[i] + m;
            }
            expectNear(f.node(i).displacement, expected);
            expectNear(f.node(i).force, kyV3d(2 * rigid.x, 2 * rigid.y, 1.0f + i), 1e-5f);
        }
    }
}

TEST(RigidMotion, NothingToFit)
{
    // No buttstrap record, no 3-D problem, or no 3-D hole node: nothing changes.
    Fixture f({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {"A", "B", "C"}, {{0.1f, 0, 0}, {0.2f, 0, 0}, {0.3f, 0, 0}});
    EXPECT_TRUE(f.set->removeRigidMotion(0, 1).isEmpty());
    for (int i = 0; i < 3; ++i)
        f.scene->complexNodes[i].is3D = false;
    const QList<kyV3d> r = f.set->removeRigidMotion(0, 0);
    ASSERT_EQ(r.size(), 1);
    expectNear(r.at(0), kyV3d(0, 0, 0), 0);
    expectNear(f.node(2).displacement, kyV3d(0.3f, 0, 0), 0);
}
