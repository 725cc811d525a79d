// kyln_resgen: writes the files of the compiled-in resource bundle.
//
//   kyln_resgen <resources folder>
//
// Writes icons/, cursors/, textures/, images/, models/, fixlib.dat and the
// resource list kyln.qrc into the folder. Checks the fixed sizes, facet
// counts and the size of fixlib.dat, and exits with 1 when one is off.

#include "resgenImages.h"
#include "resgenMeshes.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

// Generates the resource folder in one pass: the fixture library text, the painted images, the
// meshes and last the list that names them. Each step appends relative paths to one shared list,
// and the qrc file is built from that list, so it has to come after the others. Failures go
// through one counting lambda instead of stopping the run, so a single run can report several
// problems. The tables of sizes and facet counts are compared with what the generators return.
struct Prototype {
    const char* type;
    const char* name;
    // Number of partIndex/posStart/posEnd groups written. It is 0 for DATUM and SLAVE, so their
    // pos values never reach the file.
    int numParts;
    double pos[3];
    // Only the z component of the force is stored; x and y are written as 0. The drills carry a
    // negative value.
    double forceZ, pressure, thickness, length, diameter;
    int holeIndex;
    int color[3];  // ignored for drills
};

// The built-in fixture library, in file order.
const Prototype kLibrary[] = {
    {"FASTENER", "41-32-00-17-", 1, {1.1, 1.6, 0.41}, 1000, 0.9, 300, 20, 3.2, 0, {170, 170, 31}},
    {"FASTENER", "41-48-00-17-", 1, {1.1, 1.6, 0.41}, 120, 0.2, 700, 20, 4.8, 0, {170, 170, 31}},
    {"DRILL", "SmallDrill", 1, {1.6, 1.5, 0.5}, -25, 0.2, 400, 10, 1, 0, {0, 0, 0}},
    {"DRILL", "LargeDrill", 1, {1.6, 1.5, 0.5}, -90, 0.2, 400, 10, 1, 0, {0, 0, 0}},
    {"RIVET", "SmallRivet", 1, {1.6, 1.5, 0.5}, 50, 0.2, 200, 10, 1, 0, {170, 170, 31}},
    {"FASTENER", "41-48-05-25-", 1, {1.6, 1.5, 0.5}, 140, 0, 0, 30, 4.8, 0, {170, 170, 31}},
    {"FASTENER", "50-57-08-28-", 1, {1.6, 1.5, 0.5}, 500, 0, 0, 43, 5.7, 0, {170, 170, 31}},
    {"FASTENER", "54-57-23-42-", 1, {0, 0, 0}, 400, 0, 0, 47, 5.7, 0, {170, 170, 31}},
    {"FASTENER", "54-74-07-26-", 1, {0, 0, 0}, 400, 0, 0, 31, 7.4, 0, {170, 170, 31}},
    {"FASTENER", "54-74-07-34-", 1, {0, 0, 0}, 400, 0, 0, 31, 7.4, 0, {170, 170, 31}},
    {"FASTENER", "DATUM", 0, {0, 0, 0}, 650, 0, 0, 10, 10, -1, {255, 0, 0}},
    {"FASTENER", "SLAVE", 0, {0, 0, 0}, 650, 0, 0, 10, 12, -1, {0, 0, 255}},
};

QString real(double v)
{
    // Six significant digits without trailing zeros: 0.41 gives "0.41" and 1000 gives "1000".
    // Another format would change the byte count that main checks.
    return QString::number(v, 'g', 6);
}

QString vec(double x, double y, double z)
{
    return real(x) + ", " + real(y) + ", " + real(z);
}

// The text-block format of the fixture terms: key=value lines ending CR LF.
QByteArray fixtureLibraryText()
{
    QStringList lines;
    // The count comes from the table itself, so it follows added or removed rows; the present
    // table gives numFixtures=12.
    lines << QString("numFixtures=%1").arg(int(sizeof(kLibrary) / sizeof(kLibrary[0])));
    for (const Prototype& f : kLibrary) {
        lines << QString("type=") + f.type << QString("name=") + f.name
              << "normal=" + vec(0, 0, 1) << "pivotPosition=" + vec(0, 0, 0)
              << QString("numParts=%1").arg(f.numParts);
        // Start and end receive the same point, and the part index is 0 in each group.
        for (int i = 0; i < f.numParts; ++i)
            lines << "partIndex=0" << "posStart=" + vec(f.pos[0], f.pos[1], f.pos[2])
                  << "posEnd=" + vec(f.pos[0], f.pos[1], f.pos[2]);
        lines << "force=" + vec(0, 0, f.forceZ) << "pressure=" + real(f.pressure)
              << "thickness=" + real(f.thickness) << "length=" + real(f.length)
              << "diameter=" + real(f.diameter) << QString("holeIndex=%1").arg(f.holeIndex);
        // Drill blocks have no color line, so blocks differ in length. The QByteArray makes this a
        // text comparison; two plain char pointers would be compared by address.
        if (QByteArray(f.type) != "DRILL")
            lines << QString("color=%1, %2, %3").arg(f.color[0]).arg(f.color[1]).arg(f.color[2]);
    }
    QByteArray out;
    for (const QString& l : lines)
        out += l.toLatin1() + "\r\n";
    return out;
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// Sizes the rest of the system relies on.
const std::map<QString, QSize>& fixedSizes()
{
    // Images that are not listed here are accepted at whatever size they have.
    static const std::map<QString, QSize> sizes = {
        {"let_c.png", {32, 32}},         {"let_d.png", {32, 32}},      {"let_s.png", {32, 32}},
        {"let_x.png", {64, 64}},         {"let_y.png", {64, 64}},      {"let_z.png", {64, 64}},
        {"rainbow_g.png", {108, 16}},    {"rainbow_p.png", {64, 16}},  {"gapcolor_vert.png", {194, 336}},
        {"font.png", {128, 128}},        {"logo.png", {32, 32}},       {"logo_mask.png", {32, 32}},
        {"velmar_sim.png", {37, 32}},    {"q480.png", {630, 248}},
    };
    return sizes;
}

const std::map<QString, int>& facetCounts()
{
    // Stricter than the size table: a mesh whose name is missing here is reported as an error, so
    // a new shape needs an entry.
    static const std::map<QString, int> counts = {
        {"blackfix0.stl", 48}, {"blackfix2.stl", 84}, {"clamp0.stl", 14},    {"clamp2.stl", 14},
        {"cross.stl", 24},     {"fastener0.stl", 48}, {"fastener1.stl", 168}, {"fastener2.stl", 84},
        {"fastener3.stl", 18}, {"probe0.stl", 41},    {"probe2.stl", 120},    {"rivet0.stl", 24},
        {"rivet2.stl", 24},    {"swirl0.stl", 1709},  {"swirl2.stl", 13124},
    };
    return counts;
}

} // namespace

int main(int argc, char** argv)
{
    // Must be set before the application object is built, since Qt picks its platform plugin
    // there. Offscreen lets the images be painted without a display; a value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kyln_resgen <resources folder>\n");
        return 2;
    }
    const QString root = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    int problems = 0;
    auto fail = [&](const QString& what) {
        std::fprintf(stderr, "error: %s\n", qPrintable(what));
        ++problems;
    };
    for (const char* sub : {"icons", "cursors", "textures", "images", "models"})
        if (!QDir(root).mkpath(sub))
            fail(QString("cannot create %1/%2").arg(root, sub));

    QStringList entries;  // "folder/name"

    const QByteArray lib = fixtureLibraryText();
    if (!writeFile(root + "/fixlib.dat", lib))
        fail("cannot write fixlib.dat");
    // The total depends on each character of the library text, so an edit to the table that
    // changes its length has to change this number too.
    if (lib.size() != 2733)
        fail(QString("fixlib.dat has %1 bytes, expected 2733").arg(lib.size()));
    entries << "fixlib.dat";

    QList<resgen::ImageFile> images = resgen::makeIcons() + resgen::makePictures();
    for (const resgen::ImageFile& img : images) {
        const QString rel = img.folder + "/" + img.name;
        auto it = fixedSizes().find(img.name);
        if (it != fixedSizes().end() && img.image.size() != it->second)
            fail(rel + " has the wrong size");
        // For PNG, Qt reads quality 0 as the strongest compression; no image detail is lost.
        if (!img.image.save(root + "/" + rel, "PNG", 0))
            fail("cannot write " + rel);
        // Listed even when saving failed, so the entry count below does not report the same
        // failure again.
        entries << rel;
    }

    for (const resgen::MeshReport& m : resgen::writeFixtureShapes(root + "/models")) {
        std::printf("%-14s %6d facets, %d open edges\n", qPrintable(m.name), m.facets, m.openEdges);
        if (!m.ok)
            fail("cannot write or orient " + m.name);
        auto it = facetCounts().find(m.name);
        if (it == facetCounts().end() || it->second != m.facets)
            fail(m.name + " has the wrong facet count");
        entries << "models/" + m.name;
    }

    if (entries.size() != 153)
        fail(QString("%1 entries, expected 153").arg(entries.size()));

    // Every entry at the root of the resource tree, whatever its folder here.
    QByteArray qrc = "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/\">\n";
    for (const QString& e : entries) {
        // The alias drops the folder: "icons/tb_new.png" becomes "tb_new.png". All entries share
        // one root, so file names must be unique across the folders.
        const QString alias = e.section('/', -1);
        qrc += QString("  <file alias=\"%1\">%2</file>\n").arg(alias, e).toLatin1();
    }
    qrc += "</qresource>\n</RCC>\n";
    if (!writeFile(root + "/kyln.qrc", qrc))
        fail("cannot write kyln.qrc");

    std::printf("%d entries written to %s\n", int(entries.size()), qPrintable(root));
    return problems ? 1 : 0;
}
