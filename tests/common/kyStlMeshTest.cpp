/*
 * Checks how kyStlMesh reads STL files, both binary and ASCII, and what it answers to files it has
 * to refuse. Helpers build the file bytes in memory, and most tests write them to a fresh folder,
 * read them back through the class and compare count, facets, box and error text. The return codes
 * are the contract: 0 for a mesh read, 1 for a file that is missing, 2 for one too large, 4 for
 * broken content. A mesh object may be used for several reads, and a refused one must leave its
 * earlier facets in place. The last tests use sample files, bundled resources and the example
 * folder, parts of which may be absent.
 */
#include "common/kyStlMesh.h"

#include "kyTestEnv.h"

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// The assertion leaves this helper only, not the calling test, since a fatal gtest failure returns
// from the function it stands in. A test whose file could not be written therefore goes on and
// fails again at its read.
void writeFile(const QString& path, const QByteArray& bytes)
{
    // The destructor flushes and closes the file, so the bytes are in place before the caller
    // reads the path.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// A file that cannot be opened and an empty one both give an empty array, so callers check the
// size or the existence themselves.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Appends the float's four bytes in little-endian order whatever the host's order is. The bits go
// through memcpy because reading a float through an integer pointer is undefined behaviour, and
// the length is given to append because a zero byte would otherwise end the text.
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
    // The header is 80 blanks with head laid over its start, without a terminating zero, so head
    // may be at most 80 characters long. The count and the number of records are separate
    // arguments so that a file can claim more facets than it holds: count 3 with 2 records gives
    // 84 + 100 = 184 bytes where 234 are needed.
    QByteArray b(80, ' ');
    std::memcpy(b.data(), head, std::strlen(head));
    char le[4];
    qToLittleEndian<qint32>(count, le);
    b.append(le, 4);
    for (int i = 0; i < records; ++i) {
        const float n[3] = {0, 0, 1};
        for (float v : n)
            putFloat(b, v);
        // Each coordinate in the file is different, so a swapped or shifted one shows up: facet 0
        // runs from -3.5 to 4.5, facet 1 from 6.5 to 14.5.
        for (int k = 0; k < 9; ++k)
            putFloat(b, float(i * 10 + k) - 3.5f);
        char a[2];
        qToLittleEndian<quint16>(attribute, a);
        b.append(a, 2);
    }
    return b;
}

// Gives one facet of seven lines. Lead indents the first of them alone, and eol ends each line, so
// a blank as eol puts the whole facet on one line. The tests that name a bad line or cut the text
// at a byte rely on this layout.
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

TEST(StlMesh, BinaryByTheSizeRuleWithAnyHeader)
{
    const QString dir = kytest::freshDir("stlbin");
    QByteArray zeroHeader = binaryStl("", 2, 2, 1);
    // Clears the 80 header bytes and no more: the count starts at byte 80 and must stay 2.
    std::memset(zeroHeader.data(), 0, 80);
    const struct {
        const char* name;
        QByteArray bytes;
        int code;
        int count;
        int attribute; // of every facet read
    } cases[] = {
        // Any header when 84 + 50 n bytes hold; the attribute word is this
        // system's contact mark only under its own "STLE" / "STL " header.
        {"solid.stl", binaryStl("solid exported", 2, 2, 1), 0, 2, 0},
        {"zeros.stl", zeroHeader, 0, 2, 0},
        {"colour.stl", binaryStl("STLB COLOR=", 1, 1, 0x7c1f), 0, 1, 0},
        {"attr.stl", binaryStl("STL model", 3, 3, 1), 0, 3, 1},
        {"contact.stl", binaryStl("STLE", 2, 2, 1), 0, 2, 1},
        {"empty.stl", binaryStl("STLE", 0, 0, 0), 0, 0, 0},
        {"solid-empty.stl", binaryStl("solid", 0, 0, 0), 0, 0, 0},
        {"trailing.stl", binaryStl("STLE", 1, 1, 1) + QByteArray(30, 'x'), 0, 1, 1},
        {"solid-trailing.stl", binaryStl("solid x", 1, 1, 0) + QByteArray(30, '\0'), 0, 1, 0},
        // Really broken: refused.
        {"short.stl", binaryStl("STLE", 3, 2, 0), 4, 0, 0},
        {"solid-short.stl", binaryStl("solid x", 3, 2, 0), 4, 0, 0},
        {"negative.stl", binaryStl("STLE", -1, 1, 0), 4, 0, 0},
        {"huge.stl", binaryStl("STLE", 0x7fffffff, 1, 0), 4, 0, 0},
        {"header-only.stl", QByteArray("STLE", 4), 4, 0, 0},
        {"nothing.stl", QByteArray(), 4, 0, 0},
    };
    // The negative and huge counts guard the size sum. In 32 bits, 84 + 50 * 0x7fffffff wraps
    // round to 34, which the 134 bytes of huge.stl would satisfy, so the sum needs a wider type.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir + "/" + c.name;
        writeFile(path, c.bytes);
        kyStlMesh mesh;
        EXPECT_EQ(mesh.read(path), c.code);
        EXPECT_EQ(mesh.count, c.count);
        // A refused file leaves the count of this new mesh at 0, so the loop does not run and the
        // null facets are not touched.
        for (int i = 0; i < mesh.count; ++i)
            EXPECT_EQ(mesh.facets[i].attribute, c.attribute);
        if (c.code != 0) {
            EXPECT_TRUE(mesh.errorText().contains(path)) << mesh.errorText().toStdString();
        }
    }

    kyStlMesh mesh;
    // Reads a file the loop above left in the folder; a case renamed there must be renamed here
    // too.
    ASSERT_EQ(mesh.readBinary(dir + "/attr.stl"), 0);
    for (int i = 0; i < 3; ++i) {
        // The third vertex takes the values k = 6 to 8 of its facet, so facet 2 has 22.5, 23.5,
        // 24.5. That is also the upper corner of the box, while the lower one is the first vertex
        // of facet 0.
        EXPECT_EQ(mesh.facets[i].vertices[2], kyV3d(i * 10 + 6 - 3.5f, i * 10 + 7 - 3.5f, i * 10 + 8 - 3.5f));
        // The file has one normal per facet, and the reader gives it to all three corners.
        for (const kyV3d& n : mesh.facets[i].vertexNormals)
            EXPECT_EQ(n, kyV3d(0, 0, 1));
    }
    EXPECT_EQ(mesh.box.min, kyV3d(-3.5f, -2.5f, -1.5f));
    EXPECT_EQ(mesh.box.max, kyV3d(20 + 6 - 3.5f, 20 + 7 - 3.5f, 20 + 8 - 3.5f));

    kyStlMesh empty;
    ASSERT_EQ(empty.readBinary(dir + "/empty.stl"), 0);
    // A file with no facets is a good read, yet facets stays null and the box is not valid, so
    // users of a mesh must look at the count first.
    EXPECT_EQ(empty.facets, nullptr);
    EXPECT_FALSE(empty.box.isValid());
    EXPECT_EQ(empty.readBinary(dir + "/missing.stl"), 1);
    EXPECT_EQ(empty.readAscii(dir + "/missing_text.stl"), 1);
    EXPECT_TRUE(empty.errorText().contains("missing_text.stl"));
}

TEST(StlMesh, AsciiAsOtherToolsWriteIt)
{
    const QString dir = kytest::freshDir("stlascii");
    const QByteArray crlf = "solid x\r\n" + asciiFacet("  ", "\r\n") + asciiFacet("  ", "\r\n") + "endsolid x\r\n";
    const QByteArray lf = "solid x\n" + asciiFacet("  ", "\n") + "endsolid";
    const QByteArray tab = "solid x\r\n" + asciiFacet("\t", "\r\n") + "endsolid x\r\n";
    const QByteArray upper = "SOLID X\n" + asciiFacet("", "\n").toUpper() + "ENDSOLID X\n";
    // With blanks for line ends the whole solid is one line, which is read like any other: words
    // separate the parts, not line breaks.
    const QByteArray oneLine = "solid " + asciiFacet(" ", " ") + "endsolid";
    const QByteArray numbers = "solid n\n facet normal +0.0e+000 -0 0x1p-1\n  outer loop\n"
                               "   vertex 3.274081e-033 1. .5E1\n   vertex 1e3 -2.5E-002 7\n"
                               "   vertex inf nan 1e39\n  endloop\n endfacet\nendsolid n\n";
    const QByteArray twoSolids = "solid a\n" + asciiFacet("  ", "\n") + "endsolid a\nsolid b\n"
                                 + asciiFacet("  ", "\n") + asciiFacet("  ", "\n") + "endsolid b\n";
    const QByteArray noLoopLines = "solid a\nfacet normal 0 0 1\nvertex 1 2 3\nvertex 4 5 6\n"
                                   "vertex 7 8 9\nendfacet\nendsolid a\n";
    const QByteArray trailingText = "solid a\n" + asciiFacet("  ", "\n") + "endsolid a\n\x1a some trailer";
    const QByteArray noEnd = "solid x\r\n" + asciiFacet("  ", "\r\n");
    const QByteArray cut = "solid x\r\n" + asciiFacet("  ", "\r\n").left(60);
    QByteArray twoVertices = "solid x\n" + asciiFacet("  ", "\n") + "endsolid x\n";
    twoVertices.replace("      vertex -4.5 5e1 6\n", "");
    QByteArray fourVertices = "solid x\n" + asciiFacet("  ", "\n") + "endsolid x\n";
    fourVertices.replace("      vertex 1 2 3\n", "      vertex 1 2 3\n      vertex 1 2 3\n");
    QByteArray noNormal = "solid x\n" + asciiFacet("  ", "\n") + "endsolid x\n";
    noNormal.replace("facet normal", "facet");
    const struct {
        const char* name;
        QByteArray bytes;
        int code;
        int count;
        int badLine; // the line a refusal names
    } cases[] = {
        {"crlf_text.stl", crlf, 0, 2, 0},
        {"lf_text.stl", lf, 0, 1, 0},
        {"tab_text.stl", tab, 0, 1, 0},
        {"upper.stl", upper, 0, 1, 0},
        {"oneline.stl", oneLine, 0, 1, 0},
        {"numbers.stl", numbers, 0, 1, 0},
        {"twosolids.stl", twoSolids, 0, 3, 0},
        {"noloop.stl", noLoopLines, 0, 1, 0},
        {"trailing.stl", trailingText, 0, 1, 0},
        {"solidonly_text.stl", "solid x\r\nendsolid x\r\n", 0, 0, 0},
        {"noend_text.stl", noEnd, 4, 0, 9},
        {"cut_text.stl", cut, 4, 0, 5},
        {"twovertices.stl", twoVertices, 4, 0, 6},
        {"fourvertices.stl", fourVertices, 4, 0, 7},
        {"nonormal.stl", noNormal, 4, 0, 2},
        {"blank_text.stl", "", 4, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir + "/" + c.name;
        writeFile(path, c.bytes);
        kyStlMesh mesh;
        // Calls the ASCII reader directly, so here neither the name nor the size decides the
        // format.
        EXPECT_EQ(mesh.readAscii(path), c.code);
        EXPECT_EQ(mesh.count, c.count);
        // A badLine of 0 means there is no line to check, as for the good files and the empty one.
        if (c.badLine > 0) {
            EXPECT_TRUE(mesh.errorText().contains(path + QString(": line %1:").arg(c.badLine)))
                << mesh.errorText().toStdString();
        }
    }
    kyStlMesh mesh;
    ASSERT_EQ(mesh.readAscii(dir + "/crlf_text.stl"), 0);
    const kyStlFacet& f = mesh.facets[1];
    EXPECT_EQ(f.normal, kyV3d(0, 0, -1));
    EXPECT_EQ(f.vertices[0], kyV3d(1, 2, 3));
    // The text "5e1" must arrive as 50. Facet 1 is the second one, so this also shows that reading
    // carried on properly after the first "endfacet".
    EXPECT_EQ(f.vertices[1], kyV3d(-4.5f, 50, 6));
    EXPECT_EQ(f.vertices[2], kyV3d(7, 8, 9));
    EXPECT_EQ(f.attribute, 0);
    EXPECT_EQ(f.vertexNormals[2], kyV3d(0, 0, -1));
    EXPECT_EQ(mesh.box.min, kyV3d(-4.5f, 2, 3));
    EXPECT_EQ(mesh.box.max, kyV3d(7, 50, 9));

    // Any C number form; what is no finite float reads as 0.
    kyStlMesh n;
    // This name has no "_text" mark, so read has to find out from the content that the file is
    // ASCII.
    ASSERT_EQ(n.read(dir + "/numbers.stl"), 0);
    EXPECT_EQ(n.facets[0].normal, kyV3d(0, 0, 0.5f));
    EXPECT_EQ(n.facets[0].vertices[0], kyV3d(3.274081e-33f, 1, 5));
    EXPECT_EQ(n.facets[0].vertices[1], kyV3d(1000, -0.025f, 7));
    // The words are "inf", "nan" and "1e39"; the last is beyond the largest float, about 3.4e38.
    EXPECT_EQ(n.facets[0].vertices[2], kyV3d(0, 0, 0));

    // Every solid of the file is read, in file order.
    kyStlMesh two;
    ASSERT_EQ(two.read(dir + "/twosolids.stl"), 0);
    EXPECT_EQ(two.facets[2].vertices[2], kyV3d(7, 8, 9));
}

// A reader has to finish checking a file before it gives up the old facets. The three bad files
// fail in different ways: text without its end, a count of 5 over 2 records, and no file at all.
TEST(StlMesh, AFailedReadLeavesTheMeshAsItWas)
{
    const QString dir = kytest::freshDir("stlkeep");
    writeFile(dir + "/good.stl", binaryStl("STLE", 2, 2, 1));
    writeFile(dir + "/bad_text.stl", "solid x\n" + asciiFacet("  ", "\n")); // no "endsolid"
    writeFile(dir + "/short.stl", binaryStl("STLE", 5, 2, 0));
    kyStlMesh mesh;
    ASSERT_EQ(mesh.read(dir + "/good.stl"), 0);
    // Keeps the address as well as the count, so a reader that freed the facets and built equal
    // ones would be noticed. The pointer must not be used after the next good read, which replaces
    // them.
    const kyStlFacet* facets = mesh.facets;
    const kyBox3d box = mesh.box;
    for (const char* bad : {"/bad_text.stl", "/short.stl", "/missing.stl"}) {
        SCOPED_TRACE(bad);
        EXPECT_NE(mesh.read(dir + bad), 0);
        EXPECT_EQ(mesh.count, 2);
        EXPECT_EQ(mesh.facets, facets);
        EXPECT_EQ(mesh.facets[1].attribute, 1);
        EXPECT_EQ(mesh.box.min, box.min);
        EXPECT_EQ(mesh.box.max, box.max);
    }
    // A good read after them replaces the facets.
    ASSERT_EQ(mesh.read(dir + "/good.stl"), 0);
    EXPECT_EQ(mesh.count, 2);
    // A good read also clears the message left by the failed one before it.
    EXPECT_TRUE(mesh.errorText().isEmpty());
    mesh.clear();
    EXPECT_EQ(mesh.count, 0);
    EXPECT_EQ(mesh.facets, nullptr);
}

// The mark is the whole ending "_text.stl" in exactly this case. A name without it can still be an
// ASCII file, as numbers.stl above is.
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
    // The text is 8 + 2 * 117 + 11 = 253 bytes, and the last 3 are " x" and the line end. So the
    // prefixes of 250 bytes and more are complete, and "endsolid" counts even when the file stops
    // right behind it.
    const QByteArray ascii = "solid x\n" + asciiFacet("  ", "\n") + asciiFacet("  ", "\n") + "endsolid x\n";
    const QByteArray binary = binaryStl("solid x", 2, 2, 0);
    for (int len = 0; len <= ascii.size(); ++len) {
        const QString path = dir + QString("/a%1_text.stl").arg(len);
        writeFile(path, ascii.left(len));
        kyStlMesh mesh;
        const int rc = mesh.read(path);
        // Complete once "endsolid" is there; before that refused, reading nothing.
        EXPECT_EQ(rc, len >= ascii.size() - 3 ? 0 : 4) << len;
        EXPECT_EQ(mesh.count, rc == 0 ? 2 : 0) << len;
    }
    // The full file has 184 bytes. The prefix of 134 bytes is the one to watch: it ends exactly
    // after a whole facet, but the count still says 2.
    for (int len = 0; len <= binary.size(); ++len) {
        const QString path = dir + QString("/b%1.stl").arg(len);
        writeFile(path, binary.left(len));
        kyStlMesh mesh;
        // Every shorter prefix holds the count 2 without all its facets.
        EXPECT_EQ(mesh.read(path), len == binary.size() ? 0 : 4) << len;
    }
}

TEST(StlMesh, RealFilesOfOtherTools)
{
    // Declares data, the folder of the sample files.
    KY_REQUIRE_TESTDATA(data);
    const struct {
        const char* file;
        int count;
    } cases[] = {
        {"Spider_ascii.stl", 1368}, {"Spider_binary.stl", 1368}, // header "Generated by ..."
        {"cube.stla", 12},          {"cube.stlb", 12},           // header "MESH-..."
        {"empty.stl", 0},           {"sphereWithHole.stl", 285},
        {"triangle_with_two_solids.stl", 2},                     // both solids
        {"unit_cube.STL", 12},                                   // binary, header "solid"
        {"plate_holes.STL", 1252},                               // binary, header "solid"
        {"featuretype.STL", 3476},
        {"soup.stl", 100},                                       // binary, 80 zero bytes
        {"teapot.stl", 894},
        {"20mm-xyz-cube.stl", 260},                              // colour attribute words
        {"multibody.stl", 32},                                   // CR LF, "E-014", two solids
        {"two_objects_mixed_case_names.stl", 24},                // indented by three blanks
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        kyStlMesh mesh;
        EXPECT_EQ(mesh.read(data + "/stl/" + c.file), 0) << mesh.errorText().toStdString();
        EXPECT_EQ(mesh.count, c.count);
        // Colour words and the like must not come through as contact marks. The fatal form stops
        // at the first wrong facet instead of reporting thousands.
        for (int i = 0; i < mesh.count; ++i)
            ASSERT_EQ(mesh.facets[i].attribute, 0) << i;
        if (c.count > 0) {
            EXPECT_TRUE(mesh.box.isValid());
        }
    }
    // Whatever the folder holds: a code, never a crash.
    const QStringList files = QDir(data + "/stl").entryList(QDir::Files);
    for (const QString& f : files) {
        kyStlMesh a;
        const int ra = a.read(data + "/stl/" + f);
        // The listed files exist, so code 1 would be wrong here.
        EXPECT_TRUE(ra == 0 || ra == 4) << f.toStdString();
    }
}

TEST(StlMesh, SameMeshInAsciiAndBinary)
{
    KY_REQUIRE_TESTDATA(data);
    const struct {
        const char* ascii;
        const char* binary;
    } pairs[] = {{"Spider_ascii.stl", "Spider_binary.stl"}, {"cube.stla", "cube.stlb"}};
    for (const auto& p : pairs) {
        kyStlMesh a, b;
        ASSERT_EQ(a.read(data + "/stl/" + p.ascii), 0) << p.ascii;
        ASSERT_EQ(b.read(data + "/stl/" + p.binary), 0) << p.binary;
        // Must hold before the loop, which uses one index for both meshes.
        ASSERT_EQ(a.count, b.count) << p.ascii;
        for (int i = 0; i < a.count; ++i) {
            for (int k = 0; k < 3; ++k) {
                const kyV3d& va = a.facets[i].vertices[k];
                const kyV3d& vb = b.facets[i].vertices[k];
                // The ASCII file holds rounded decimals, so the two forms agree closely but not
                // bit for bit.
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

// The meshes this system writes (the example generator's ASCII and binary
// plates, the fixture shapes of the resource bundle) read exactly as their
// fixed layout says: every number as Qt converts it, every attribute word.
TEST(StlMesh, OwnFilesReadAsWritten)
{
    const QString example = kytest::sourceDir() + "/examples/lapjoint";
    // Paths starting with ":/" are Qt resources compiled into the program and must be there; the
    // example plate is added when it exists.
    QStringList binaries = {":/fastener1.stl", ":/swirl0.stl"};
    if (QFile::exists(example + "/plate1.stl"))
        binaries << example + "/plate1.stl";
    for (const QString& path : binaries) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray bytes = readFile(path);
        // The count is read from bytes 80 to 83 below, so a shorter array would be read past its
        // end.
        ASSERT_GE(bytes.size(), 84);
        kyStlMesh mesh;
        ASSERT_EQ(mesh.read(path), 0);
        ASSERT_EQ(qint64(mesh.count), qFromLittleEndian<qint32>(bytes.constData() + 80));
        for (int i = 0; i < mesh.count; ++i) {
            // Facet i starts at 84 + 50 * i, facet 2 for example at 184. Inside it the normal
            // takes bytes 0 to 11, the vertices 12 to 47 and the attribute 48 and 49.
            const char* rec = bytes.constData() + 84 + 50 * i;
            // Compares bits, not values, so even -0 and 0 count as different. This relies on kyV3d
            // being three packed floats and on a little-endian host, as the file's bytes are not
            // converted.
            ASSERT_EQ(std::memcmp(&mesh.facets[i].normal, rec, 12), 0) << i;
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(std::memcmp(&mesh.facets[i].vertices[k], rec + 12 + 12 * k, 12), 0) << i;
            ASSERT_EQ(mesh.facets[i].attribute, qFromLittleEndian<quint16>(rec + 48)) << i;
        }
    }
    const QString asciiPath = example + "/plate0_text.stl";
    // Without the example the test ends here as passed, with the binary files checked.
    if (!QFile::exists(asciiPath))
        return;
    // The generator's ASCII layout: numbers after "facet normal" and "vertex".
    QVector<float> expected;
    for (const QByteArray& line : readFile(asciiPath).split('\n')) {
        // Removes the indentation and a carriage return, so that the first word is the keyword.
        const QList<QByteArray> words = line.simplified().split(' ');
        // The numbers start at word 1 after "vertex" and at word 2 after "facet normal". Other
        // lines, "endfacet" among them, give -1 and add nothing.
        const int first = words.value(0) == "vertex" ? 1 : words.value(0) == "facet" ? 2 : -1;
        for (int k = 0; first > 0 && k < 3; ++k)
            expected.append(QString::fromLatin1(words.value(first + k)).toFloat());
    }
    kyStlMesh mesh;
    ASSERT_EQ(mesh.read(asciiPath), 0);
    // Twelve numbers make a facet: the normal and three vertices, in file order. For i = 1 and v =
    // 2 the index below is 12 + 6 = 18, the x of that facet's second vertex.
    ASSERT_EQ(expected.size(), mesh.count * 12);
    for (int i = 0; i < mesh.count; ++i) {
        const kyStlFacet& f = mesh.facets[i];
        const kyV3d got[4] = {f.normal, f.vertices[0], f.vertices[1], f.vertices[2]};
        for (int v = 0; v < 4; ++v)
            ASSERT_EQ(got[v], kyV3d(expected[12 * i + 3 * v], expected[12 * i + 3 * v + 1],
                                     expected[12 * i + 3 * v + 2])) << i;
    }
}

// Sizes beyond what one buffer holds are refused by name before anything is
// read; long lines cost nothing beyond the file's own bytes.
TEST(StlMesh, OversizedFilesAndLongLines)
{
    const QString dir = kytest::freshDir("stlbig");
    const QByteArray longName(8 << 20, 'n');
    // A one with 8388608 zeros and the exponent -8388608 is exactly 1. A reader that cuts long
    // words in a fixed buffer would lose the exponent and get another number.
    const QByteArray longNumber = "1" + QByteArray(8 << 20, '0') + "e-8388608";
    const QString longLines = dir + "/long.stl";
    writeFile(longLines, "solid " + longName + "\n facet normal 0 0 " + longNumber
                             + "\n outer loop\n vertex 1 2 3\n vertex 4 5 6\n vertex 7 8 9\n"
                               " endloop\n endfacet\nendsolid " + longName + "\n");
    kyStlMesh mesh;
    ASSERT_EQ(mesh.read(longLines), 0) << mesh.errorText().toStdString();
    ASSERT_EQ(mesh.count, 1);
    EXPECT_EQ(mesh.facets[0].normal, kyV3d(0, 0, 1));

    // A sparse file: its size counts, its bytes are never read.
    const QString big = dir + "/big.stl";
    {
        // The inner scope closes the file before it is read.
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The shift needs 64 bits: 3 GiB is 3221225472, above the largest int of 2147483647. Where
        // the file system refuses the size, the rest is skipped, after the long lines have been
        // checked.
        if (!f.resize(qint64(3) << 30))
            GTEST_SKIP() << "no sparse files of 3 GiB here";
    }
    EXPECT_EQ(mesh.read(big), 2);
    EXPECT_TRUE(mesh.errorText().contains(big)) << mesh.errorText().toStdString();
    // The one facet of the long-line file is still there after the refusal.
    EXPECT_EQ(mesh.count, 1);
}
