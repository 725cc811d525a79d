// Initial-gap stencils: the record, the binary file of the scene, damaged
// files, and the stencils of a generated project through open and save.

#include "kySceneEquality.h"
#include "kySceneFixture.h"
#include "kyTestEnv.h"

#include "assembly/kyNetScene.h"
#include "common/kyRecordReader.h"
#include "common/kyRecordWriter.h"
#include "common/kyErrorTexts.h"
#include "common/kyHeadlessServices.h"
#include "gaps/kyStencil.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <memory>

namespace {

kyStgPoint point(int id, float x, float y, const QString& name, float value)
{
    kyStgPoint p;
    p.id = id;
    p.x = x;
    p.y = y;
    p.z = 0.5f;
    p.name = name;
    p.value = value;
    return p;
}

// Four points in a unit square (one without a name, one with a Latin-1
// letter), masters 1 and 3, slaves 2 and 4, one quadrangle.
kyStencil* squareStencil(int part1, int part2)
{
    auto* s = new kyStencil;
    s->part1 = part1;
    s->part2 = part2;
    s->allocatePoints(4);
    s->setPoint(0, point(7, 0, 0, "A1", 0.25f));
    s->setPoint(1, point(8, 1, 0, "", -100.0f));
    s->setPoint(2, point(9, 1, 1, QString::fromLatin1("B\xe9"), 0.5f));
    s->setPoint(3, point(10, 0, 1, "B4", -100.0f));
    s->addMasterIndex(1);
    s->addMasterIndex(3);
    s->addSlaveIndex(2);
    s->addSlaveIndex(4);
    kyStgQuadrangle q;
    q.number = 0;
    q.corners[0] = 1;
    q.corners[1] = 2;
    q.corners[2] = 3;
    q.corners[3] = 4;
    q.knownCorners = {1, 3};
    s->addQuadrangle(q);
    return s;
}

// One point and no quadrangles.
kyStencil* bareStencil()
{
    auto* s = new kyStencil;
    s->part1 = 1;
    s->part2 = 2;
    s->allocatePoints(1);
    s->setPoint(0, point(3, 2, 2, "A", 1.0f));
    s->addMasterIndex(1);
    return s;
}

QByteArray i32(qint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian<qint32>(v, b.data());
    return b;
}

// A scene holding one stencil that the loads must leave alone.
std::unique_ptr<kyNetScene> sceneWithOneStencil()
{
    auto scene = std::make_unique<kyNetScene>(nullptr);
    scene->addStencil(squareStencil(0, 1));
    scene->addStencilFlag();
    return scene;
}

} // namespace

TEST(StencilFile, RoundTripAppendsInOrder)
{
    const QString dir = kytest::freshDir("stencil-roundtrip");
    kyNetScene scene(nullptr);
    for (kyStencil* s : {squareStencil(0, 1), bareStencil()}) {
        scene.addStencil(s);
        scene.addStencilFlag();
    }
    const QString path = dir + "/s.bin";
    ASSERT_TRUE(scene.saveStencils(path));

    const QByteArray bytes = kytest::readBytes(path);
    EXPECT_EQ(bytes.left(4), i32(2));
    // The empty name is its length 0 and one NUL; the Latin-1 name is two
    // bytes and a NUL; the bare stencil ends with master 1, no slaves and no
    // quadrangles.
    EXPECT_TRUE(bytes.contains(i32(8) + QByteArray("\0\0\x80\x3f\0\0\0\0\0\0\0\x3f", 12) + i32(0)
                               + QByteArray(1, '\0') + QByteArray("\0\0\xc8\xc2", 4)));
    EXPECT_TRUE(bytes.contains(i32(2) + QByteArray("B\xe9\0", 3)));
    EXPECT_TRUE(bytes.endsWith(i32(1) + i32(1) + i32(0) + i32(0)));

    // A load appends behind the stencils already there.
    auto loaded = sceneWithOneStencil();
    ASSERT_EQ(loaded->loadStencils(path), 0);
    kyNetScene expected(nullptr);
    for (kyStencil* s : {squareStencil(0, 1), squareStencil(0, 1), bareStencil()}) {
        expected.addStencil(s);
        expected.addStencilFlag();
    }
    EXPECT_TRUE(kytest::scenesEqual(*loaded, expected));

    // Written again, the loaded stencils give the same bytes.
    kyNetScene again(nullptr);
    ASSERT_EQ(again.loadStencils(path), 0);
    ASSERT_TRUE(again.saveStencils(dir + "/t.bin"));
    EXPECT_EQ(kytest::readBytes(dir + "/t.bin"), bytes);
}

TEST(StencilFile, EmptyListAndDefaultPath)
{
    const QString dir = kytest::freshDir("stencil-empty");
    kyNetScene scene(nullptr);
    ASSERT_TRUE(scene.saveStencils(dir + "/initGapStencil.bin"));
    EXPECT_EQ(kytest::readBytes(dir + "/initGapStencil.bin"), i32(0));
    // An empty path reads the data folder's "initGapStencil.bin".
    const QString oldData = headlessServices().dataPath();
    headlessServices().setDataPath(dir);
    auto loaded = sceneWithOneStencil();
    EXPECT_EQ(loaded->loadStencils(QString()), 0);
    headlessServices().setDataPath(oldData);
    EXPECT_EQ(loaded->stencils.size(), 1);
    EXPECT_EQ(loaded->loadStencils(dir + "/missing.bin"), 1);
    EXPECT_EQ(loaded->stencils.size(), 1);
}

TEST(StencilFile, DamagedFilesAreRefusedAndChangeNothing)
{
    const QString dir = kytest::freshDir("stencil-damaged");
    kyNetScene source(nullptr);
    source.addStencil(squareStencil(0, 1));
    ASSERT_TRUE(source.saveStencils(dir + "/good.bin"));
    const QByteArray good = kytest::readBytes(dir + "/good.bin");
    // Offsets in the one-stencil file: count 0, part1 4, part2 8, point
    // count 12, first point 16 (id, xyz, name length at 32, "A1\0", value);
    // the points take 27 + 25 + 27 + 27 bytes, so: master count 122, masters
    // 126, 130, slave count 134, slaves 138, 142, quadrangle count 146,
    // number 150, corners 154..166, known count 170, known corners 174, 178.
    ASSERT_EQ(good.size(), 182);
    auto with = [&good](int at, qint32 value) {
        QByteArray b = good;
        b.replace(at, 4, i32(value));
        return b;
    };
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"negative stencil count", with(0, -1)},
        {"stencil count beyond the file", with(0, 2)},
        {"huge stencil count", with(0, 0x7fffffff)},
        {"huge point count", with(12, 0x7fffffff)},
        {"negative point count", with(12, -3)},
        {"name length beyond the file", with(32, 1 << 30)},
        {"negative name length", with(32, -1)},
        {"name without its NUL", with(32, 1)},
        {"master number 0", with(126, 0)},
        {"master number beyond the points", with(130, 5)},
        {"huge master count", with(122, 0x7fffffff)},
        {"slave number negative", with(138, -2)},
        {"huge quadrangle count", with(146, 1 << 28)},
        {"corner beyond the points", with(162, 9)},
        {"corner 0", with(154, 0)},
        {"known corner beyond the points", with(178, 5)},
        {"huge known count", with(170, 0x40000000)},
    };
    auto refused = [&dir](const QByteArray& bytes) {
        kytest::writeBytes(dir + "/bad.bin", bytes);
        auto scene = sceneWithOneStencil();
        const int code = scene->loadStencils(dir + "/bad.bin");
        auto reference = sceneWithOneStencil();
        return code == 1 && kytest::scenesEqual(*scene, *reference);
    };
    for (const Case& c : cases)
        EXPECT_TRUE(refused(c.bytes)) << c.what;
    // Cut anywhere, the file is refused whole.
    for (int n = 0; n < good.size(); ++n)
        EXPECT_TRUE(refused(good.left(n))) << "cut at " << n;
    // The untouched file is read.
    kytest::writeBytes(dir + "/ok.bin", good);
    auto scene = sceneWithOneStencil();
    EXPECT_EQ(scene->loadStencils(dir + "/ok.bin"), 0);
    EXPECT_EQ(scene->stencils.size(), 2);
}

TEST(StencilFile, RecordReplacesAndFailedRecordKeeps)
{
    std::unique_ptr<kyStencil> big(squareStencil(2, 3));
    kyStencil small;
    small.part1 = 5;
    small.allocatePoints(1);
    small.setPoint(0, point(1, 9, 9, "C", 2.0f));
    kyRecordWriter w;
    small.write(w);
    QByteArray record = w.bytes();
    {
        QBuffer buffer(&record);
        buffer.open(QIODevice::ReadOnly);
        kyRecordReader r(&buffer);
        ASSERT_TRUE(big->read(r));
    }
    EXPECT_EQ(big->part1, 5);
    EXPECT_EQ(big->pointCount(), 1);
    EXPECT_EQ(big->pointAt(0).name, "C");
    EXPECT_TRUE(big->masterIndices.isEmpty());
    EXPECT_EQ(big->quadrangleCount(), 0);

    // A record cut short leaves the stencil as it was.
    std::unique_ptr<kyStencil> kept(squareStencil(2, 3));
    QByteArray cut = record.left(record.size() - 1);
    QBuffer buffer(&cut);
    buffer.open(QIODevice::ReadOnly);
    kyRecordReader r(&buffer);
    EXPECT_FALSE(kept->read(r));
    EXPECT_EQ(kept->part1, 2);
    EXPECT_EQ(kept->pointCount(), 4);
    EXPECT_EQ(kept->quadrangleCount(), 1);
}

TEST(Stencil, PointAccessAndDegenerateQuadrangles)
{
    std::unique_ptr<kyStencil> s(squareStencil(0, 1));
    EXPECT_FALSE(s->setPoint(4, point(1, 0, 0, "X", 0)));
    EXPECT_FALSE(s->setPoint(-1, point(1, 0, 0, "X", 0)));
    EXPECT_EQ(s->pointAt(3).name, "B4");
    EXPECT_EQ(s->masterPoint(1).name, QString::fromLatin1("B\xe9"));
    ASSERT_TRUE(s->setSlavePoint(1, point(11, 0, 1, "B4", 0.75f)));
    EXPECT_EQ(s->pointAt(3).value, 0.75f);
    EXPECT_EQ(s->pointAt(3).id, 11);
    EXPECT_FALSE(s->setMasterPoint(2, point(1, 0, 0, "X", 0)));
    EXPECT_TRUE(s->isMasterIndex(3));
    EXPECT_FALSE(s->isMasterIndex(2));

    EXPECT_EQ(s->findDegenerateQuadrangle(), -1);
    // A second quadrangle whose corners 2 and 3 lie 1e-7 apart, then 1e-5.
    s->allocatePoints(6);
    s->setPoint(0, point(0, 0, 0, "A1", 0));
    s->setPoint(1, point(0, 1, 0, "", 0));
    s->setPoint(2, point(0, 1, 1, "", 0));
    s->setPoint(3, point(0, 0, 1, "", 0));
    s->setPoint(4, point(0, 2, 0, "", 0));
    s->setPoint(5, point(0, 2, 1e-7f, "", 0));
    kyStgQuadrangle q;
    q.number = 1;
    q.corners[0] = 2;
    q.corners[1] = 5;
    q.corners[2] = 6;
    q.corners[3] = 3;
    s->addQuadrangle(q);
    EXPECT_EQ(s->findDegenerateQuadrangle(), 1);
    s->setPoint(5, point(0, 2, 1e-5f, "", 0));
    EXPECT_EQ(s->findDegenerateQuadrangle(), -1);
}

#ifdef KYLN_HAVE_PROJGEN
#include "kyGenTestSupport.h"
#include "tools/projgen/kyGenOptions.h"
#include "tools/projgen/kyGenProject.h"

namespace {

QString generateProject(const QString& tag, const QStringList& args)
{
    QString dir;
    return kytest::generateProject(tag, args, dir) ? dir : QString();
}

} // namespace

TEST(StencilFile, GeneratedProjectOpensWithItsStencils)
{
    const QString dir = generateProject("stencil-open", {"--grid=5x4", "--plates=3"});
    ASSERT_FALSE(dir.isEmpty());
    kyNetScene scene(nullptr);
    setErrorDetail(QString());
    ASSERT_EQ(scene.openProject(dir + "/proj.kvr"), 0) << errorDetail.toStdString();
    // One stencil per layer pair, nine points, corner and centre masters.
    ASSERT_EQ(scene.stencils.size(), 2);
    EXPECT_EQ(scene.stencilFlags, QVector<bool>({false, false}));
    for (int q = 0; q < 2; ++q) {
        const kyStencil& s = *scene.stencils.at(q);
        EXPECT_EQ(s.part1, q);
        EXPECT_EQ(s.part2, q + 1);
        ASSERT_EQ(s.pointCount(), 9);
        EXPECT_EQ(s.pointAt(0).name, "A1");
        EXPECT_EQ(s.pointAt(8).name, "B9");
        EXPECT_EQ(s.masterIndices, QVector<int>({1, 3, 5, 7, 9}));
        EXPECT_EQ(s.slaveIndices, QVector<int>({2, 4, 6, 8}));
        EXPECT_EQ(s.quadrangleCount(), 4);
        EXPECT_EQ(s.findDegenerateQuadrangle(), -1);
    }

    // A damaged stencil file does not stop the open: the scene has no
    // stencils and the log names the file.
    QFile::resize(dir + "/proj_initGapStencil.bin", 30);
    kyNetScene damaged(nullptr);
    ASSERT_EQ(damaged.openProject(dir + "/proj.kvr"), 0) << errorDetail.toStdString();
    EXPECT_TRUE(damaged.stencils.isEmpty());
}

TEST(StencilFile, SaveAsWritesTheStencilsBesideTheProject)
{
    const QString dir = generateProject("stencil-save", {"--tiny"});
    ASSERT_FALSE(dir.isEmpty());
    kyNetScene scene(nullptr);
    ASSERT_EQ(scene.openProject(dir + "/proj.kvr"), 0) << errorDetail.toStdString();
    ASSERT_EQ(scene.stencils.size(), 1);
    // A changed value reaches the new folder's stencil file; the original
    // stays as it was.
    const QByteArray original = kytest::readBytes(dir + "/proj_initGapStencil.bin");
    kyStgPoint p = scene.stencils.at(0)->pointAt(4);
    p.value = 0.125f;
    scene.stencils.at(0)->setPoint(4, p);
    const QString other = kytest::freshDir("stencil-save-as");
    ASSERT_EQ(scene.saveProject(other + "/copy.kvr", 1), 0) << errorDetail.toStdString();
    EXPECT_EQ(kytest::readBytes(dir + "/proj_initGapStencil.bin"), original);
    kyNetScene reopened(nullptr);
    ASSERT_EQ(reopened.openProject(other + "/copy.kvr"), 0) << errorDetail.toStdString();
    ASSERT_EQ(reopened.stencils.size(), 1);
    EXPECT_EQ(reopened.stencils.at(0)->pointAt(4).value, 0.125f);

    // Something else under the stencil file's name in the new folder: the
    // stencils go under a free name, which the project names.
    const QString blocked = kytest::freshDir("stencil-save-blocked");
    ASSERT_TRUE(QDir(blocked).mkdir("proj_initGapStencil.bin"));
    ASSERT_EQ(scene.saveProject(blocked + "/copy.kvr", 1), 0) << errorDetail.toStdString();
    EXPECT_TRUE(QFileInfo(blocked + "/proj_initGapStencil.bin").isDir());
    EXPECT_TRUE(kytest::readBytes(blocked + "/copy.kvr").contains("InitGapStencil = 2_proj_initGapStencil.bin"));
    kyNetScene again(nullptr);
    ASSERT_EQ(again.openProject(blocked + "/copy.kvr"), 0) << errorDetail.toStdString();
    ASSERT_EQ(again.stencils.size(), 1);
    EXPECT_EQ(again.stencils.at(0)->pointAt(4).value, 0.125f);
}
#endif // KYLN_HAVE_PROJGEN
