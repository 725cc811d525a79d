#include "common/kyStlMesh.h"

#include "kyTestEnv.h"

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cstring>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

void putFloat(QByteArray& b, float v)
{
    quint32 bits;
    std::memcpy(&bits, &v, 4);
    char le[4];
    qToLittleEndian<quint32>(bits, le);
    b.append(le, 4);
}

// A binary file: header, count, then the facets (normal, 3 vertices, attribute).
QByteArray binaryStl(const char* head, qint32 count, int records, quint16 attribute)
{
    QByteArray b(80, ' ');
    std::memcpy(b.data(), head, std::strlen(head));
    char le[4];
    qToLittleEndian<qint32>(count, le);
    b.append(le, 4);
    for (int i = 0; i < records; ++i) {
        const float n[3] = {0, 0, 1};
        for (float v : n)
            putFloat(b, v);
        for (int k = 0; k < 9; ++k)
            putFloat(b, float(i * 10 + k) - 3.5f);
        char a[2];
        qToLittleEndian<quint16>(attribute, a);
        b.append(a, 2);
    }
    return b;
}

QByteArray asciiFacet(const char* lead, const char* eol)
{
    QByteArray f;
    f += QByteArray(lead) + "facet normal 0 0 -1" + eol;
    f += QByteArray("    outer loop") + eol;
    f += QByteArray("      vertex 1 2 3") + eol;
    f += QByteArray("      vertex -4.5 5e1 6") + eol;
    f += QByteArray("\tvertex 7 8 9") + eol; // leading blanks only are skipped: word "\tvertex"
    f += QByteArray("    endloop") + eol;
    f += QByteArray("  endfacet") + eol;
    return f;
}

} // namespace

TEST(StlMesh, BinaryHeadersCountsAndAttributes)
{
    const QString dir = kytest::freshDir("stlbin");
    const struct {
        const char* name;
        QByteArray bytes;
        int code;
        int count;
    } cases[] = {
        {"solid.stl", binaryStl("solid exported", 2, 2, 0), 4, 0},
        {"empty.stl", binaryStl("STLE", 0, 0, 0), 0, 0},
        {"attr.stl", binaryStl("STL model", 3, 3, 1), 0, 3},
        {"trailing.stl", binaryStl("STLE", 1, 1, 0) + QByteArray(30, 'x'), 0, 1},
        {"short.stl", binaryStl("STLE", 3, 2, 0), 4, 0},
        {"negative.stl", binaryStl("STLE", -1, 1, 0), 4, 0},
        {"huge.stl", binaryStl("STLE", 0x7fffffff, 1, 0), 4, 0},
        {"header-only.stl", QByteArray("STLE", 4), 4, 0},
        {"nothing.stl", QByteArray(), 4, 0},
    };
    for (const auto& c : cases) {
        const QString path = dir + "/" + c.name;
        writeFile(path, c.bytes);
        kyStlMesh mesh;
        EXPECT_EQ(mesh.readBinary(path), c.code) << c.name;
        EXPECT_EQ(mesh.count, c.count) << c.name;
    }

    kyStlMesh mesh;
    ASSERT_EQ(mesh.readBinary(dir + "/attr.stl"), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(mesh.facets[i].attribute, 1);
        EXPECT_EQ(mesh.facets[i].vertices[2], kyV3d(i * 10 + 6 - 3.5f, i * 10 + 7 - 3.5f, i * 10 + 8 - 3.5f));
        for (const kyV3d& n : mesh.facets[i].vertexNormals)
            EXPECT_EQ(n, kyV3d(0, 0, 1));
    }
    EXPECT_EQ(mesh.box.min, kyV3d(-3.5f, -2.5f, -1.5f));
    EXPECT_EQ(mesh.box.max, kyV3d(20 + 6 - 3.5f, 20 + 7 - 3.5f, 20 + 8 - 3.5f));

    kyStlMesh empty;
    ASSERT_EQ(empty.readBinary(dir + "/empty.stl"), 0);
    EXPECT_EQ(empty.facets, nullptr);
    EXPECT_FALSE(empty.box.isValid());
    EXPECT_EQ(empty.readBinary(dir + "/missing.stl"), 1);
    EXPECT_EQ(empty.readAscii(dir + "/missing_text.stl"), 1);
}

TEST(StlMesh, AsciiLayoutAndLineEnds)
{
    const QString dir = kytest::freshDir("stlascii");
    const QByteArray crlf = "solid x\r\n" + asciiFacet("  ", "\r\n") + asciiFacet("  ", "\r\n") + "endsolid x\r\n";
    const QByteArray lf = "solid x\n" + asciiFacet("  ", "\n") + "endsolid";
    const QByteArray tab = "solid x\r\n" + asciiFacet("\t", "\r\n") + "endsolid x\r\n";
    const QByteArray noEnd = "solid x\r\n" + asciiFacet("  ", "\r\n");
    const QByteArray cut = "solid x\r\n" + asciiFacet("  ", "\r\n").left(60);
    const struct {
        const char* name;
        QByteArray bytes;
        int code;
        int count;
    } cases[] = {
        {"crlf_text.stl", crlf, 0, 2},
        {"lf_text.stl", lf, 0, 1},
        {"tab_text.stl", tab, 4, 0},
        {"noend_text.stl", noEnd, 4, 1},
        {"cut_text.stl", cut, 4, 1},
        {"solidonly_text.stl", "solid x\r\nendsolid x\r\n", 0, 0},
        {"blank_text.stl", "", 4, 0},
    };
    for (const auto& c : cases) {
        const QString path = dir + "/" + c.name;
        writeFile(path, c.bytes);
        kyStlMesh mesh;
        EXPECT_EQ(mesh.readAscii(path), c.code) << c.name;
        EXPECT_EQ(mesh.count, c.count) << c.name;
    }
    kyStlMesh mesh;
    ASSERT_EQ(mesh.readAscii(dir + "/crlf_text.stl"), 0);
    const kyStlFacet& f = mesh.facets[1];
    EXPECT_EQ(f.normal, kyV3d(0, 0, -1));
    EXPECT_EQ(f.vertices[0], kyV3d(1, 2, 3));
    EXPECT_EQ(f.vertices[1], kyV3d(-4.5f, 50, 6));
    EXPECT_EQ(f.vertices[2], kyV3d(7, 8, 9));
    EXPECT_EQ(f.attribute, 0);
    EXPECT_EQ(f.vertexNormals[2], kyV3d(0, 0, -1));
    EXPECT_EQ(mesh.box.min, kyV3d(-4.5f, 2, 3));
    EXPECT_EQ(mesh.box.max, kyV3d(7, 50, 9));
    // A second read replaces the first.
    ASSERT_EQ(mesh.readAscii(dir + "/lf_text.stl"), 0);
    EXPECT_EQ(mesh.count, 1);
    mesh.clear();
    EXPECT_EQ(mesh.count, 0);
    EXPECT_EQ(mesh.facets, nullptr);
}

TEST(StlMesh, NamingRule)
{
    EXPECT_TRUE(kyStlMesh::isAsciiPath("/p/part_text.stl"));
    EXPECT_FALSE(kyStlMesh::isAsciiPath("/p/part_TEXT.stl"));
    EXPECT_FALSE(kyStlMesh::isAsciiPath("/p/part_text"));
    EXPECT_FALSE(kyStlMesh::isAsciiPath("/p/parttext.stl"));
}

TEST(StlMesh, EveryPrefixOfAFileIsReadOrRefused)
{
    const QString dir = kytest::freshDir("stlprefix");
    const QByteArray ascii = "solid x\n" + asciiFacet("  ", "\n") + asciiFacet("  ", "\n") + "endsolid x\n";
    const QByteArray binary = binaryStl("STLE", 2, 2, 0);
    for (int len = 0; len <= ascii.size(); ++len) {
        const QString path = dir + QString("/a%1_text.stl").arg(len);
        writeFile(path, ascii.left(len));
        kyStlMesh mesh;
        const int rc = mesh.readAscii(path);
        EXPECT_TRUE(rc == 0 || rc == 4) << len;
        EXPECT_LE(mesh.count, 2);
        if (len >= ascii.size() - 3) { // "endsolid" present
            EXPECT_EQ(rc, 0) << len;
        }
    }
    for (int len = 0; len <= binary.size(); ++len) {
        const QString path = dir + QString("/b%1.stl").arg(len);
        writeFile(path, binary.left(len));
        kyStlMesh mesh;
        EXPECT_EQ(mesh.readBinary(path), len == binary.size() ? 0 : 4) << len;
    }
}

TEST(StlMesh, RealFilesAreReadOrRefused)
{
    KY_REQUIRE_TESTDATA(data);
    const QString dir = kytest::freshDir("stlreal");
    // The copy's name decides the reader: "_text." for ASCII.
    const struct {
        const char* file;
        const char* copyAs;
        int code;
        int count;
    } cases[] = {
        {"Spider_ascii.stl", "Spider_text.stl", 0, 1368},
        {"Spider_binary.stl", "Spider_binary.stl", 4, 0}, // header is no "STL"
        {"cube.stla", "cube_text.stla", 0, 12},
        {"cube.stlb", "cube.stlb", 4, 0},                 // header "MESH-..."
        {"empty.stl", "empty_text.stl", 0, 0},
        {"empty.stl", "empty.stl", 4, 0},
        {"sphereWithHole.stl", "sphereWithHole_text.stl", 0, 285},
        {"sphereWithHole.stl", "sphereWithHole.stl", 4, 0},
        {"triangle_with_two_solids.stl", "triangle_text.stl", 0, 1}, // the first solid only
        {"unit_cube.STL", "unit_cube.STL", 4, 0},                    // binary, header "solid"
        {"unit_cube.STL", "unit_cube_text.STL", 4, 0},
    };
    for (const auto& c : cases) {
        const QString copy = dir + "/" + c.copyAs;
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(data + "/stl/" + c.file, copy)) << c.file;
        kyStlMesh mesh;
        const int rc = kyStlMesh::isAsciiPath(copy) ? mesh.readAscii(copy) : mesh.readBinary(copy);
        EXPECT_EQ(rc, c.code) << c.copyAs;
        EXPECT_EQ(mesh.count, c.count) << c.copyAs;
    }
    // Both readers on every file, whatever it holds: a code, never a crash.
    const QStringList files = QDir(data + "/stl").entryList(QDir::Files);
    for (const QString& f : files) {
        kyStlMesh a, b;
        const int ra = a.readAscii(data + "/stl/" + f);
        const int rb = b.readBinary(data + "/stl/" + f);
        EXPECT_TRUE(ra == 0 || ra == 4) << f.toStdString();
        EXPECT_TRUE(rb == 0 || rb == 4) << f.toStdString();
    }
}

TEST(StlMesh, SameMeshInAsciiAndBinary)
{
    KY_REQUIRE_TESTDATA(data);
    const QString dir = kytest::freshDir("stlsame");
    const struct {
        const char* ascii;
        const char* binary;
    } pairs[] = {{"Spider_ascii.stl", "Spider_binary.stl"}, {"cube.stla", "cube.stlb"}};
    for (const auto& p : pairs) {
        const QString asciiCopy = dir + "/mesh_text.stl";
        QFile::remove(asciiCopy);
        ASSERT_TRUE(QFile::copy(data + "/stl/" + p.ascii, asciiCopy));
        // The binary files of other programs carry their own header: give the
        // copy the header this reader accepts.
        QByteArray bin = readFile(data + "/stl/" + p.binary);
        ASSERT_GE(bin.size(), 84);
        std::memcpy(bin.data(), "STL ", 4);
        const QString binCopy = dir + "/mesh.stl";
        writeFile(binCopy, bin);

        kyStlMesh a, b;
        ASSERT_EQ(a.readAscii(asciiCopy), 0) << p.ascii;
        ASSERT_EQ(b.readBinary(binCopy), 0) << p.binary;
        ASSERT_EQ(a.count, b.count) << p.ascii;
        for (int i = 0; i < a.count; ++i) {
            for (int k = 0; k < 3; ++k) {
                const kyV3d& va = a.facets[i].vertices[k];
                const kyV3d& vb = b.facets[i].vertices[k];
                ASSERT_NEAR(va.x, vb.x, 1e-5f) << p.ascii << " facet " << i;
                ASSERT_NEAR(va.y, vb.y, 1e-5f) << p.ascii << " facet " << i;
                ASSERT_NEAR(va.z, vb.z, 1e-5f) << p.ascii << " facet " << i;
            }
            ASSERT_NEAR(a.facets[i].normal.x, b.facets[i].normal.x, 1e-5f);
            ASSERT_NEAR(a.facets[i].normal.z, b.facets[i].normal.z, 1e-5f);
        }
        EXPECT_NEAR(a.box.min.x, b.box.min.x, 1e-5f);
        EXPECT_NEAR(a.box.max.z, b.box.max.z, 1e-5f);
    }
}
