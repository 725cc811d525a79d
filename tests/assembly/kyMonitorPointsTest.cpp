// Monitor points: the text and binary monitor files with their merge by
// name, hostile files that must be refused without changing the set, the
// binary point record, a net's share of the files, the report, and the
// monitor points of generated projects through open, save and reopen.

#include "kySceneEquality.h"
#include "kyTestEnv.h"

#include "assembly/kyNetScene.h"
#include "common/kyErrorTexts.h"
#include "view3d/kyMonitorPointBase.h"
#include "view3d/kyMonitorPointNode.h"

#include <QBuffer>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#ifdef KYLN_HAVE_PROJGEN
#include "tools/projgen/kyGenOptions.h"
#include "tools/projgen/kyGenProject.h"
#endif

namespace {

// Callers pass an index below count(). The downcast is unchecked, so it relies on the set holding
// points derived from kyMonitorPointBase, which is where the tested fields are reached.
const kyMonitorPointBase* pointAt(const kyMonitorPointSet& set, int i)
{
    return static_cast<const kyMonitorPointBase*>(set.at(i));
}

// Returns void because the ASSERT macros of gtest leave a function with a plain return. A fatal
// failure here ends only this helper and marks the test as failed; the calling test runs on to its
// next line.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A file that cannot be opened gives an empty array, the same as an empty file, so a comparison
// with expected text fails either way.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The index is the point type used by create() and by the type field. Both file forms need the six
// blocks in this order, under exactly these names.
const char* const typeNames[6] = {"MP_NODE", "MP_3D", "MP_2D", "MP_ROD", "MP_BAR", "MP_BEAM"};

// A text monitor file with N = 2 nodes: one node point (params 12) and,
// when given, one 3D point (params 40); the other blocks empty.
QByteArray textFile(const QByteArray& nodeName, const QByteArray& solidName = QByteArray())
{
    QByteArray t = "CalcNetNumNodes = 2\r\nnumDOF = 1\r\n";
    for (int type = 0; type < 6; ++type) {
        t += QByteArray("type = ") + typeNames[type] + "\r\n";
        const QByteArray name = type == 0 ? nodeName : type == 1 ? solidName : QByteArray();
        // An empty name stands for an empty block: the type line and the zero count are still
        // written, because a reader expects all six blocks, but no params line follows.
        if (name.isEmpty()) {
            t += "count = 0\r\n";
            continue;
        }
        const int params = type == 0 ? 12 : 40;
        t += "count = 1\r\nparams = " + QByteArray::number(params) + "\r\n";
        t += "name = " + name + "\r\npos = 1 2 3\r\npart = 1\r\n";
        // Entry k is k * 0.5, with one line for each of the two nodes. For 12 params the line
        // breaks come after k = 11 and k = 23, so the last entry is 11.5; for 40 params there are
        // 80 entries. Halves are exact in a float, so tests can compare with equality.
        for (int k = 0; k < 2 * params; ++k)
            t += QByteArray::number(k * 0.5) + (k % params == params - 1 ? "\r\n" : " ");
    }
    return t;
}

// Little-endian pieces of a binary monitor file.
struct Bin {
    QByteArray b;
    // The adders return the object itself so that a record can be chained in file order. The bytes
    // are little-endian on any host.
    Bin& i32(int32_t v)
    {
        char x[4];
        qToLittleEndian<int32_t>(v, x);
        b.append(x, 4);
        return *this;
    }
    Bin& f32(float v)
    {
        // Copies the bits of the float, so the value goes through the same byte ordering as an
        // integer without being converted.
        int32_t u;
        std::memcpy(&u, &v, 4);
        return i32(u);
    }
    Bin& str(const QByteArray& s)
    {
        // The length counts the characters only; the zero byte that follows is extra. "MP_NODE"
        // therefore takes 4 + 7 + 1 = 12 bytes, which the cut positions in the tests below depend
        // on.
        i32(s.size());
        b.append(s);
        b.append('\0');
        return *this;
    }
};

// The binary form of textFile(nodeName).
QByteArray binaryFile(const QByteArray& nodeName)
{
    Bin o;
    o.i32(2).i32(1);
    for (int type = 0; type < 6; ++type) {
        o.str(typeNames[type]);
        if (type != 0) {
            o.i32(0);
            continue;
        }
        // Order of a point: count, params, name, three position floats, part, then the table. The
        // values match those textFile writes, so a point read from either form can be compared
        // with the other.
        o.i32(1).i32(12).str(nodeName).f32(1).f32(2).f32(3).i32(1);
        for (int k = 0; k < 24; ++k)
            o.f32(float(k * 0.5));
    }
    return o.b;
}

// A set holding one point "Keep" of type 3D with marked fields.
void fillKeep(kyMonitorPointSet& set)
{
    // The markers differ from anything the test files hold: three coefficients instead of 24, part
    // 4 instead of 1, 5 nodes instead of 2. Even a partly applied file would show. The fields need
    // not agree with each other, since they are only compared.
    ASSERT_EQ(set.create(1), 0);
    auto* p = static_cast<kyMonitorPointBase*>(set.at(0));
    p->name = "Keep";
    p->coefficients = {7, 8, 9};
    p->values[0] = 42;
    p->netNodeCount = 5;
    p->part = 4;
}

// The count is checked first with ASSERT, because the lines below index point 0 and would read
// outside an empty set.
void expectKeepUnchanged(const kyMonitorPointSet& set)
{
    ASSERT_EQ(set.count(), 1);
    const kyMonitorPointBase* p = pointAt(set, 0);
    EXPECT_EQ(p->name, QStringLiteral("Keep"));
    EXPECT_EQ(p->coefficients, QVector<float>({7, 8, 9}));
    EXPECT_EQ(p->values[0], 42.0f);
    EXPECT_EQ(p->netNodeCount, 5);
    EXPECT_EQ(p->part, 4);
}

TEST(MonitorFiles, TextAndBinaryFormsReadAndMergeByName)
{
    const QString dir = kytest::freshDir("monitor-read");
    kyMonitorPointSet set(nullptr);

    // Every count 0: success, nothing added.
    writeFile(dir + "/empty.dat", textFile(QByteArray()));
    // The first argument is an index into the list of paths. The result is 0 on success, 1 when
    // there is no such entry or the file does not open, and 3 when its contents are refused.
    EXPECT_EQ(set.readFile(0, {dir + "/empty.dat"}), 0);
    EXPECT_EQ(set.count(), 0);

    writeFile(dir + "/a.dat", textFile("N1", "Solid"));
    ASSERT_EQ(set.readFile(0, {dir + "/a.dat"}), 0);
    ASSERT_EQ(set.count(), 2);
    // These pointers are used again after the next file is read. That works because a merge
    // updates the existing point in place; replacing the object would leave solid dangling.
    const kyMonitorPointBase* node = pointAt(set, 0);
    const kyMonitorPointBase* solid = pointAt(set, 1);
    EXPECT_EQ(node->type, 0);
    EXPECT_EQ(node->componentCount, 12);
    EXPECT_EQ(node->netNodeCount, 2);
    EXPECT_EQ(node->part, 1);
    EXPECT_EQ(node->position.z, 3.0f);
    ASSERT_EQ(node->coefficients.size(), 24);
    EXPECT_EQ(node->coefficients[23], 11.5f);
    // The values do not come from the file's table, whose entries are halves: each component
    // starts with its own index as its value, so values[39] is 39.
    ASSERT_EQ(solid->values.size(), 40);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(solid->values[i], float(i));

    // The binary form gives the same point; read under the name "Solid" it
    // merges into the 3D point, which keeps its type and 40 components.
    writeFile(dir + "/b.bnr", binaryFile("Solid"));
    ASSERT_EQ(set.readFile(0, {dir + "/b.bnr"}), 0);
    ASSERT_EQ(set.count(), 2);
    EXPECT_EQ(solid->type, 1);
    EXPECT_EQ(solid->componentCount, 40);
    // The merge replaced the 80 coefficients of the 3D point by the 24 from the binary file. They
    // equal those of "N1", which came from the text form, so this also compares the two readers.
    EXPECT_EQ(solid->coefficients, node->coefficients);
    EXPECT_EQ(solid->values[39], 39.0f);
    EXPECT_EQ(set.findByName("Solid"), set.at(1));
    EXPECT_EQ(set.findByName("solid"), nullptr);

    // ".bnr" anywhere in the name selects the binary form.
    writeFile(dir + "/c.bnr.txt", binaryFile("N2"));
    EXPECT_EQ(set.readFile(0, {dir + "/c.bnr.txt"}), 0);
    EXPECT_EQ(set.count(), 3);
    EXPECT_EQ(set.readFile(0, {dir + "/missing.dat"}), 1);
    EXPECT_EQ(set.readFile(1, {dir + "/a.dat"}), 1);
    // Types run from 0 to 5. A type on either side of that range gives 37 and adds no point, as
    // the count below confirms.
    EXPECT_EQ(set.create(6), 37);
    EXPECT_EQ(set.create(-1), 37);
    EXPECT_EQ(set.count(), 3);
}

TEST(MonitorFiles, HostileFilesAreRefusedAndChangeNothing)
{
    // Every case first merges a good point named "Keep" where the format
    // allows, so a reader that applied points as it went would show it.
    const QByteArray goodText = textFile("Keep");
    const QByteArray goodBinary = binaryFile("Keep");
    // Takes the text by value, so the good file stays intact for the other cases.
    // QByteArray::replace changes every occurrence, so each pattern must be found only where the
    // damage is meant; "count = 1" occurs once because only the node block has a point.
    auto replaced = [](QByteArray text, const char* from, const char* to) { return text.replace(from, to); };
    Bin hugeCount;
    // Announces 2147483647 points and then ends, so the count has to be held against the bytes
    // left before anything is reserved for it.
    hugeCount.i32(2).i32(1).str("MP_NODE").i32(0x7fffffff);
    Bin negativeLength;
    negativeLength.i32(2).i32(1).i32(-5);
    Bin hugeLength;
    // The length claims 2147483632 characters while only 12 bytes follow.
    hugeLength.i32(2).i32(1).i32(0x7ffffff0).str("MP_NODE");
    Bin hugeParams;
    // Nodes times params is (2^31 - 1) squared, which wraps to 1 in 32 bits. The table size has to
    // be worked out or bounded without that wrap for the file to be refused for what it claims.
    hugeParams.i32(0x7fffffff).i32(1).str("MP_NODE").i32(1).i32(0x7fffffff).str("Keep").f32(0).f32(0).f32(0).i32(0);
    Bin hugeName;
    hugeName.i32(2).i32(1).str("MP_NODE").i32(1).i32(12).i32(1000000);
    hugeName.b.append(QByteArray(40, 'k'));
    Bin negativeNodes;
    // All six blocks follow with a count of 0, so the file is complete and the negative node count
    // is the only reason to refuse it.
    negativeNodes.i32(-2).i32(1);
    for (int t = 0; t < 6; ++t)
        negativeNodes.str(typeNames[t]).i32(0);

    struct Case {
        const char* label;
        const char* file;
        QByteArray bytes;
    };
    // The cuts are counted from the next block. In t3 the 6 characters removed are "11.5" and its
    // line end, leaving 23 of 24 numbers. In b3 the 10 bytes are the 4 of the next name's length
    // and 6 of the table, so it ends inside a float. In b4 the file ends cleanly after the fifth
    // block. The wrong names keep their length, so the binary length prefix still fits.
    const Case cases[] = {
        {"text: wrong first keyword", "t1.dat", replaced(goodText, "CalcNetNumNodes", "NumNodes")},
        {"text: wrong type name", "t2.dat", replaced(goodText, "MP_BEAM", "MP_BEEM")},
        {"text: coefficients cut short", "t3.dat", goodText.left(goodText.indexOf("type = MP_3D") - 6)},
        {"text: a later block cut off", "t4.dat", goodText.left(goodText.indexOf("type = MP_BEAM"))},
        {"text: negative count", "t5.dat", replaced(goodText, "count = 0\r\ntype = MP_2D", "count = -1\r\ntype = MP_2D")},
        {"text: count beyond the file", "t6.dat", replaced(goodText, "count = 1", "count = 2000000000")},
        {"text: negative params", "t7.dat", replaced(goodText, "params = 12", "params = -12")},
        {"text: params beyond the file", "t8.dat", replaced(goodText, "params = 12", "params = 2000000000")},
        {"text: negative node count", "t9.dat", replaced(goodText, "CalcNetNumNodes = 2", "CalcNetNumNodes = -2")},
        {"binary: shorter than its header", "b1.bnr", QByteArray("\x02\x00\x00", 3)},
        {"binary: wrong type name", "b2.bnr", replaced(goodBinary, "MP_BEAM", "MP_BEEM")},
        {"binary: cut in the coefficients", "b3.bnr", goodBinary.left(goodBinary.indexOf("MP_3D") - 10)},
        {"binary: cut before the last block", "b4.bnr", goodBinary.left(goodBinary.indexOf("MP_BEAM") - 4)},
        {"binary: point count beyond the file", "b5.bnr", hugeCount.b},
        {"binary: negative string length", "b6.bnr", negativeLength.b},
        {"binary: string length beyond the file", "b7.bnr", hugeLength.b},
        {"binary: coefficient table beyond the file", "b8.bnr", hugeParams.b},
        {"binary: name length beyond the file", "b9.bnr", hugeName.b},
        {"binary: negative node count", "b10.bnr", negativeNodes.b},
    };
    const QString dir = kytest::freshDir("monitor-hostile");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new set for each case, so one that wrongly changes its points cannot disturb the next.
        kyMonitorPointSet set(nullptr);
        fillKeep(set);
        const QString path = dir + "/" + c.file;
        writeFile(path, c.bytes);
        EXPECT_EQ(set.readFile(0, {path}), 3);
        expectKeepUnchanged(set);
    }
    // The good files themselves read, and merge into "Keep".
    for (const char* name : {"good.dat", "good.bnr"}) {
        // Shows that the refusals above come from the damage and not from the base files. "Keep"
        // stays type 1 although the file lists it as a node point, and its three coefficients
        // become 24.
        kyMonitorPointSet set(nullptr);
        fillKeep(set);
        writeFile(dir + "/" + name, QByteArray(name).endsWith("bnr") ? goodBinary : goodText);
        EXPECT_EQ(set.readFile(0, {dir + "/" + name}), 0) << name;
        ASSERT_EQ(set.count(), 1);
        EXPECT_EQ(pointAt(set, 0)->type, 1);
        EXPECT_EQ(pointAt(set, 0)->coefficients.size(), 24);
    }
}

TEST(MonitorFiles, PointRecordKeepsThirtyOneCharactersAndRefusesShortRecords)
{
    kyMonitorPointNode p;
    p.name = QString(40, QLatin1Char('n'));
    p.id = 9;
    p.flag = 3;
    p.part = 2;
    p.coefficients = {1.5f, -2.0f};
    // Gives the point its 12 component values, which the record stores and the size below counts
    // as 12 * 4 bytes.
    p.componentIndices();
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(p.save(&out));
    // The name takes a fixed 32 bytes, of which 31 hold characters, so the 40 given here come back
    // as 31. The sum is 105 bytes, and the coefficient count lies at offset 4 + 4 + 32 = 40, where
    // the huge count is put below.
    EXPECT_EQ(bytes.size(), 4 + 4 + 32 + 4 + 2 * 4 + 1 + 4 + 12 * 4);

    kyMonitorPointNode q;
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    ASSERT_TRUE(q.load(&in));
    EXPECT_EQ(q.name, QString(31, QLatin1Char('n')));
    EXPECT_EQ(q.id, 9);
    EXPECT_EQ(q.flag, 3);
    EXPECT_EQ(q.part, 2);
    EXPECT_EQ(q.coefficients, p.coefficients);
    EXPECT_EQ(q.values, p.values);

    // A record cut anywhere, or with a count that does not fit, changes nothing.
    QByteArray huge = bytes;
    char hugeCount[4];
    qToLittleEndian<int32_t>(0x7fffffff, hugeCount);
    huge.replace(40, 4, hugeCount, 4);
    // The first loses only its last byte, so even the final value must be complete before the
    // point changes. The second ends before the coefficient count.
    for (const QByteArray& broken : {bytes.left(bytes.size() - 1), bytes.left(20), huge}) {
        kyMonitorPointNode r;
        r.name = "Untouched";
        // QBuffer takes a pointer to a non-const array; the cast is only for that, as the buffer
        // is opened for reading.
        QBuffer b(const_cast<QByteArray*>(&broken));
        b.open(QIODevice::ReadOnly);
        EXPECT_FALSE(r.load(&b));
        EXPECT_EQ(r.name, QStringLiteral("Untouched"));
        EXPECT_TRUE(r.coefficients.isEmpty());
        EXPECT_EQ(r.part, -1);
    }
}

TEST(MonitorFiles, ComponentDescriptions)
{
    // The texts are compared to the letter, including the blank at the end of some and the
    // spelling "Misses", since the report writes them out as they are.
    EXPECT_EQ(monitorComponentDescription(0, 0), QStringLiteral("Translation in global x direction"));
    EXPECT_EQ(monitorComponentDescription(0, 11), QStringLiteral("Moment about global Oz axis"));
    EXPECT_EQ(monitorComponentDescription(1, 5), QStringLiteral("yz stress component "));
    EXPECT_EQ(monitorComponentDescription(1, 39), QStringLiteral("Von Mises strain"));
    EXPECT_EQ(monitorComponentDescription(2, 27), QStringLiteral("Von Misses strain B"));
    EXPECT_EQ(monitorComponentDescription(3, 3), QStringLiteral("Torsional strain component"));
    EXPECT_EQ(monitorComponentDescription(4, 1), QStringLiteral("Axial strain"));
    // Type 4 has two components ahead of the eight it shares with type 5, so component 2 of type 4
    // reads like component 0 of type 5.
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(monitorComponentDescription(4, k + 2), monitorComponentDescription(5, k));
    EXPECT_EQ(monitorComponentDescription(6, 0), QString());
    EXPECT_EQ(monitorComponentDescription(5, 8), QString());
}

// ---- the scene's monitor points ----

bool onlyFirstComponent(int, int component)
{
    // Stands in for the check marks of a monitor tree: whatever the first argument, only component
    // 0 counts as checked.
    return component == 0;
}

TEST(SceneMonitorPoints, EachNetReadsItsShareOfTheFiles)
{
    const QString dir = kytest::freshDir("monitor-nets");
    struct Case {
        const char* label;
        int files;
        int nets;
        int net;
        QStringList read;
    };
    // Each net gets files / nets files, rounded down, starting at net times that share. Six files
    // for two nets give 3 each, so net 1 starts at 3. Seven still give 3 and leave the last one
    // over, and two files for three nets give 0. With no nets there is no share to divide out.
    const Case cases[] = {
        {"six files, two nets: net 1 reads files 3 to 5", 6, 2, 1, {"F3", "F4", "F5"}},
        {"seven files, two nets: file 6 is never read", 7, 2, 1, {"F3", "F4", "F5"}},
        {"two files, three nets: nothing is read", 2, 3, 0, {}},
        {"no nets: nothing is read", 2, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        kyNetScene scene(nullptr);
        scene.project.netCount = c.nets;
        for (int i = 0; i < c.files; ++i) {
            const QString path = dir + QStringLiteral("/m%1.dat").arg(i);
            // The point's name carries the file's number, so the names in the set tell which files
            // were read and in what order.
            writeFile(path, textFile("F" + QByteArray::number(i)));
            scene.project.monitorMatrixFiles << path;
        }
        EXPECT_EQ(scene.loadMonitorMatrix(c.net), 0);
        QStringList names;
        for (int i = 0; i < scene.monitorPoints.count(); ++i)
            names << scene.monitorPoints.at(i)->name;
        EXPECT_EQ(names, c.read);
        EXPECT_EQ(scene.monitorLabels.size(), scene.monitorPoints.count());
    }
}

TEST(SceneMonitorPoints, AFailingFileLeavesPointsAndLabelsAsTheyWere)
{
    const QString dir = kytest::freshDir("monitor-fail");
    kyNetScene scene(nullptr);
    scene.project.netCount = 1;
    writeFile(dir + "/a.dat", textFile("A"));
    scene.project.monitorMatrixFiles = QStringList{dir + "/a.dat"};
    ASSERT_EQ(scene.loadMonitorMatrix(0), 0);
    ASSERT_EQ(scene.monitorPoints.count(), 1);

    // The first file merges "A" again and adds "B"; the second is broken.
    writeFile(dir + "/b.dat", textFile("A", "B"));
    // 30 bytes reach past the header, the type name, the count and the params (28 bytes) and end
    // inside the name's length.
    writeFile(dir + "/c.bnr", binaryFile("C").left(30));
    scene.project.monitorMatrixFiles = QStringList{dir + "/b.dat", dir + "/c.bnr"};
    // Comparing the address as well as the count shows that the point itself stayed, not an equal
    // one put in its place.
    const kyMonitorPointAbstract* before = scene.monitorPoints.at(0);
    EXPECT_EQ(scene.loadMonitorMatrix(0), 19);
    // The detail names the file that failed, not the first of the list, which read without error.
    EXPECT_EQ(errorDetail, dir + "/c.bnr");
    ASSERT_EQ(scene.monitorPoints.count(), 1);
    EXPECT_EQ(scene.monitorPoints.at(0), before);
    EXPECT_EQ(scene.monitorLabels.size(), 1);

    // Missing files give 19 as well.
    scene.project.monitorMatrixFiles = QStringList{dir + "/none.dat"};
    EXPECT_EQ(scene.loadMonitorMatrix(0), 19);
    EXPECT_EQ(scene.monitorPoints.count(), 1);
}

TEST(SceneMonitorPoints, ReportWritesTheCheckedComponents)
{
    const QString dir = kytest::freshDir("monitor-report");
    kyNetScene scene(nullptr);
    ASSERT_EQ(scene.monitorPoints.create(0), 0);
    ASSERT_EQ(scene.monitorPoints.create(1), 0);
    auto* node = static_cast<kyMonitorPointBase*>(scene.monitorPoints.at(0));
    node->name = "P1";
    node->position = kyV3d(1, 2, 3);
    node->componentIndices();
    node->values[0] = 0.5f;
    auto* solid = static_cast<kyMonitorPointBase*>(scene.monitorPoints.at(1));
    solid->name = "S";
    // As a float this is about -1.004999995, so two decimals give -1.00 and not -1.01.
    solid->position = kyV3d(-1.005f, 0, 10);
    solid->componentIndices();

    // The check is set on the class, not on this scene, so it is taken back after the report;
    // otherwise it would also filter the full report below and those of other tests.
    kyNetScene::setMonitorComponentCheck(onlyFirstComponent);
    ASSERT_TRUE(scene.writeMonitorReport(dir + "/report.txt"));
    kyNetScene::setMonitorComponentCheck(nullptr);
    EXPECT_EQ(readFile(dir + "/report.txt"),
              QByteArray("P1  1.00  2.00  3.00  Translation in global x direction = 5.000000e-01\r\n"
                         "S  -1.00  0.00  10.00  xx stress component  = 0.000000e+00\r\n"));

    // Without a monitor tree every component is written.
    ASSERT_TRUE(scene.writeMonitorReport(dir + "/all.txt"));
    const QByteArray all = readFile(dir + "/all.txt");
    // Every component line holds one " = ", so the count is the number of lines: 12 for the node
    // point and 40 for the 3D point.
    EXPECT_EQ(all.count(" = "), 12 + 40);
    EXPECT_TRUE(all.contains("  Moment about global Oz axis = 1.100000e+01\r\n"));
    EXPECT_FALSE(scene.writeMonitorReport(dir + "/no/such/folder/r.txt"));
}

#ifdef KYLN_HAVE_PROJGEN

TEST(SceneMonitorPoints, GeneratedProjectsOpenWithTheirPointsAndKeepThemThroughSaveAs)
{
    const QStringList variants[] = {{"--tiny"}, {"--nets=2", "--plates=3", "--fixed=2"}};
    for (const QStringList& args : variants) {
        SCOPED_TRACE(args.join(' ').toStdString());
        kyGenOptions opt;
        QString outDir, error;
        ASSERT_TRUE(opt.parse(QStringList(args) << "--gap-files=0" << kytest::freshDir("monitor-gen"), &outDir,
                              &error))
            << error.toStdString();
        kyGenProject gen(opt);
        ASSERT_TRUE(gen.build(&error) && gen.write(outDir, &error)) << error.toStdString();

        kyNetScene scene(nullptr);
        ASSERT_EQ(scene.openProject(outDir + "/proj.kvr"), 0) << errorDetail.toStdString();
        // Net 0's file: "MP1" at the middle node of the first free part, "MP2"
        // at its first node; component 2 is -1 times that node's value.
        ASSERT_EQ(scene.monitorPoints.count(), 2);
        EXPECT_EQ(scene.monitorLabels.size(), 2);
        for (int m = 0; m < 2; ++m) {
            const kyMonitorPointBase* p = pointAt(scene.monitorPoints, m);
            EXPECT_EQ(p->name, QStringLiteral("MP%1").arg(m + 1));
            EXPECT_EQ(p->type, 0);
            // Must hold before the division and the indexing below: a point with no nodes would
            // have no middle or first node to look at.
            ASSERT_GT(p->netNodeCount, 0);
            ASSERT_EQ(p->coefficients.size(), 12 * p->netNodeCount);
            // The table holds 12 entries per node, one node after another. With 9 nodes, "MP1"
            // uses node 4 and its only nonzero entry is 12 * 4 + 2 = 50; for "MP2" it is entry 2.
            const int node = m == 0 ? p->netNodeCount / 2 : 0;
            for (int k = 0; k < p->coefficients.size(); ++k)
                EXPECT_EQ(p->coefficients[k], k == 12 * node + 2 ? -1.0f : 0.0f) << k;
        }

        ASSERT_TRUE(scene.fixtureLibrary.read(outDir + "/fixlib.dat"));
        const QString other = kytest::freshDir("monitor-gen-copy");
        ASSERT_EQ(scene.saveProject(other + "/copy.kvr", 1), 0) << errorDetail.toStdString();
        kyNetScene copy(nullptr);
        ASSERT_EQ(copy.openProject(other + "/copy.kvr"), 0) << errorDetail.toStdString();
        // The copy reads its own copies of the monitor files.
        for (const QString& f : copy.project.monitorMatrixFiles)
            EXPECT_TRUE(f.startsWith(other)) << f.toStdString();
        // The save is expected to have put a fixlib.dat beside the copied project. Both scenes
        // read their library explicitly before they are compared.
        ASSERT_TRUE(copy.fixtureLibrary.read(other + "/fixlib.dat"));
        EXPECT_TRUE(kytest::scenesEqual(scene, copy));

        // The scene comparison sees a changed coefficient.
        static_cast<kyMonitorPointBase*>(copy.monitorPoints.at(1))->coefficients[0] = 3.0f;
        // Entry 0 of "MP2" was 0, as only its entry 2 is set, so 3 is a real change. Without this
        // check the equality above could pass because the comparison skips coefficients.
        EXPECT_FALSE(kytest::scenesEqual(scene, copy));
    }
}

#endif

} // namespace
