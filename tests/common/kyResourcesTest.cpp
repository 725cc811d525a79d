// The compiled-in resource bundle: every entry at the root, the image sizes
// and formats other code relies on, the fixture shape models and the built-in
// fixture library.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QResource>
#include <QStringList>
#include <QtEndian>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// Puts prefix, stem and ".png" together in the order given: "tb_" with "undo" gives "tb_undo.png".
QStringList names(const char* prefix, std::initializer_list<const char*> stems)
{
    QStringList out;
    for (const char* s : stems)
        out << QString::fromLatin1(prefix) + s + ".png";
    return out;
}

// These names go into both the bundle's full list and the check for square images of 16 or 32
// pixels, so an icon of another shape or size belongs straight in allEntries() instead.
QStringList toolbarIcons()
{
    return names("tb_", {"add_clamp", "add_fastener", "add_probe", "add_rivet", "add_swirl",
                         "arrange_by_gap", "arrange_by_number", "calc_green", "calc_grey", "calc_red",
                         "cam_back", "cam_bot", "cam_front", "cam_iso", "cam_left", "cam_pan",
                         "cam_projection", "cam_right", "cam_rotate", "cam_top", "cam_zoom_fit", "camera",
                         "cameraLoad", "cameraSave", "closeProj", "colors", "copy_element", "copy_pattern",
                         "deform3d", "fastening_force", "fastening_gap", "fastening_index",
                         "fastening_info", "fastening_name", "fastening_pos", "fastening_pressure",
                         "fastening_type", "gap_arrows", "gap_balls", "gap_binary", "gap_rainbow", "holes",
                         "js", "light", "measure_distance", "monitor", "mp", "multinet", "new",
                         "no_texture", "open", "point_explore", "pressure_binary", "pressure_rainbow",
                         "question", "redo", "save", "select_fg", "select_sa", "select_si", "select_sq",
                         "select_ss", "select_ua", "select_ui", "select_uq", "select_us",
                         "test_fasteners_force", "test_fasteners_gap", "toolbars", "undo"});
}

// The prefix is "ico_" alone; the "s_" of some stems is part of the name, so "s_run" becomes
// "ico_s_run.png".
QStringList treeIcons()
{
    return names("ico_", {"bestfit_tab", "calc_pressure", "calculate_forces", "calculate_forces_in_nodes",
                          "clamp", "clump_tab", "current", "customize", "empty", "export_contact",
                          "export_net", "fastener", "fastenings", "gap_tab", "geo_tab", "geometry", "hole",
                          "hole_tab", "init_gap", "monitor_grey", "monitor_magenta", "probe", "rivet",
                          "s_continue", "s_go", "s_restart", "s_run", "s_step", "script", "sealant",
                          "sealant_tab", "swirl"});
}

// Two naming patterns meet here: eight names with an underscore, such as cur_zoom.png, and
// cur1.png to cur9.png without one, 17 in all.
QStringList cursorImages()
{
    QStringList out = names("cur_", {"clamp", "drill", "fastener", "minus", "plus", "probe", "rivet", "zoom"});
    for (int i = 1; i <= 9; ++i)
        out << QString("cur%1.png").arg(i);
    return out;
}

// Facet counts of the fixture shape models.
const std::map<QString, quint32>& shapeModels()
{
    // Built on the first call and kept, so the returned reference stays valid. The keys are also
    // the file names that allEntries() adds to its list.
    static const std::map<QString, quint32> m = {
        {"blackfix0.stl", 48}, {"blackfix2.stl", 84}, {"clamp0.stl", 14},     {"clamp2.stl", 14},
        {"cross.stl", 24},     {"fastener0.stl", 48}, {"fastener1.stl", 168}, {"fastener2.stl", 84},
        {"fastener3.stl", 18}, {"probe0.stl", 41},    {"probe2.stl", 120},    {"rivet0.stl", 24},
        {"rivet2.stl", 24},    {"swirl0.stl", 1709},  {"swirl2.stl", 13124},
    };
    return m;
}

// Lists the whole root of the bundle: 70 toolbar icons, 32 tree icons, 17 cursors, 4 buttons, 6
// letters, 9 single files and 15 shape models make 153. A resource added or removed needs its name
// changed here and both counts of 153 in the test below.
QStringList allEntries()
{
    QStringList out = toolbarIcons() + treeIcons() + cursorImages();
    out << names("btn_", {"delete", "down", "new", "up"})
        << names("let_", {"c", "d", "s", "x", "y", "z"})
        << QStringList{"rainbow_g.png", "rainbow_p.png", "gapcolor_vert.png", "font.png", "logo.png",
                       "logo_mask.png", "velmar_sim.png", "q480.png", "fixlib.dat"};
    for (const auto& m : shapeModels())
        out << m.first;
    return out;
}

// A missing entry and an empty one both come back as an empty array, so callers check the size
// before they read at an offset. The file is opened without QIODevice::Text, which keeps the CR LF
// pairs that the library test looks for.
QByteArray readResource(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

} // namespace

TEST(Resources, EveryEntryOpensAtTheRootWithAndWithoutSlash)
{
    const QStringList entries = allEntries();
    ASSERT_EQ(entries.size(), 153);
    for (const QString& name : entries) {
        for (const QString& path : {":" + name, ":/" + name}) {
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(path);
            EXPECT_GT(f.size(), 0) << qPrintable(path);
        }
        // Stored as they are, not compressed.
        EXPECT_EQ(QResource(":/" + name).compressionAlgorithm(), QResource::NoCompression)
            << qPrintable(name);
    }
    // Nothing else lies at the root of our bundle.
    const QStringList rootFiles = QDir(":/").entryList(QDir::Files);
    // QDir::Files leaves folders out, so resources that Qt or another library keeps in folders
    // under the same root do not count as unexpected.
    for (const QString& f : rootFiles)
        EXPECT_TRUE(entries.contains(f)) << "unexpected root entry " << qPrintable(f);
    // Root names are distinct and each was found in the list, so equal counts prove both sets the
    // same; a name listed twice in allEntries() would show up here or in the loop above.
    EXPECT_EQ(rootFiles.size(), 153);
}

TEST(Resources, ImageSizesAndFormats)
{
    struct SizeCase {
        const char* name;
        int w, h;
    };
    const SizeCase fixed[] = {
        {"let_c.png", 32, 32},         {"let_d.png", 32, 32},      {"let_s.png", 32, 32},
        {"let_x.png", 64, 64},         {"let_y.png", 64, 64},      {"let_z.png", 64, 64},
        {"rainbow_g.png", 108, 16},    {"rainbow_p.png", 64, 16},  {"gapcolor_vert.png", 194, 336},
        {"font.png", 128, 128},        {"logo.png", 32, 32},       {"logo_mask.png", 32, 32},
        {"velmar_sim.png", 37, 32},    {"q480.png", 630, 248},     {"cur_fastener.png", 32, 32},
        {"cur_zoom.png", 32, 32},      {"tb_calc_grey.png", 32, 32}, {"tb_open.png", 32, 32},
        {"ico_current.png", 16, 16},   {"ico_empty.png", 16, 16},  {"ico_fastener.png", 16, 16},
    };
    for (const SizeCase& c : fixed) {
        const QImage img(QString(":/") + c.name);
        ASSERT_FALSE(img.isNull()) << c.name;
        EXPECT_EQ(img.width(), c.w) << c.name;
        EXPECT_EQ(img.height(), c.h) << c.name;
    }
    // Every icon and cursor is a square of 16 or 32 pixels.
    for (const QString& name : toolbarIcons() + treeIcons() + cursorImages()) {
        const QImage img(":" + name);
        // An image that is missing or cannot be decoded loads as null with size 0 by 0, which
        // would count as square below.
        ASSERT_FALSE(img.isNull()) << qPrintable(name);
        EXPECT_EQ(img.width(), img.height()) << qPrintable(name);
        EXPECT_TRUE(img.width() == 16 || img.width() == 32) << qPrintable(name);
    }
    EXPECT_TRUE(QImage(":font.png").isGrayscale());
    EXPECT_EQ(QImage(":rainbow_p.png").format(), QImage::Format_Indexed8);
    EXPECT_TRUE(QImage(":let_x.png").hasAlphaChannel());
    // The axis letters are white on black: black turns transparent in the view.
    for (const char* l : {":let_x.png", ":let_y.png", ":let_z.png"}) {
        const QImage img(l);
        // The corner is compared with its alpha byte, so it has to be opaque black. The centre of
        // the 64 by 64 image is masked to its colour, and its alpha may be anything.
        EXPECT_EQ(img.pixel(0, 0), 0xff000000u) << l;
        EXPECT_EQ(img.pixel(32, 32) & 0xffffffu, 0xffffffu) << l;
    }
}

TEST(Resources, ColourRampsRunFromBlueToRed)
{
    // The samples are the first and last of the 108 columns, in a middle row of the 16. The mask
    // drops alpha and leaves red, green and blue.
    const QImage g(":rainbow_g.png");
    EXPECT_EQ(g.pixel(0, 8) & 0xffffffu, 0x0000ffu);
    EXPECT_EQ(g.pixel(107, 8) & 0xffffffu, 0xff0000u);
    const QImage p(":rainbow_p.png");
    // pixel() looks an indexed image up in its colour table, so this palette image compares as RGB
    // like the others. The two points are opposite corners of 64 by 16.
    EXPECT_EQ(p.pixel(0, 0) & 0xffffffu, 0x0000ffu);
    EXPECT_EQ(p.pixel(63, 15) & 0xffffffu, 0xff0000u);
    // The legend bar: maximum at the top, minimum at the bottom.
    const QImage v(":gapcolor_vert.png");
    // Both samples lie a little inside the 336 rows, at 14 and 329, not on the image's edge.
    EXPECT_EQ(v.pixel(15, 14) & 0xffffffu, 0xff0000u);
    EXPECT_EQ(v.pixel(15, 329) & 0xffffffu, 0x0000ffu);
}

// Reads each model as raw bytes: an 80-byte header, the facet count as a little-endian 32-bit
// number, then 50 bytes a facet from offset 84.
TEST(Resources, FixtureShapeModelsAreBinaryStlWithTheirFacetCounts)
{
    for (const auto& m : shapeModels()) {
        const QByteArray data = readResource(":/" + m.first);
        // Must stop the test when it fails, since the count is read from bytes 80 to 83.
        ASSERT_GE(data.size(), 84) << qPrintable(m.first);
        const QByteArray head = data.left(4);
        EXPECT_TRUE(head == "STLE" || head == "STL ") << qPrintable(m.first);
        const quint32 count = qFromLittleEndian<quint32>(data.constData() + 80);
        EXPECT_EQ(count, m.second) << qPrintable(m.first);
        // The count is widened before the multiplication so that a huge value in a damaged file
        // cannot wrap around in 32 bits. For swirl2.stl, 84 + 50 * 13124 gives 656284 bytes.
        EXPECT_EQ(qint64(data.size()), 84 + 50 * qint64(count)) << qPrintable(m.first);
        // Every facet is finite with a unit normal and the attribute word 0.
        for (quint32 i = 0; i < count; ++i) {
            // Facet 1 starts at 134. Its first 48 bytes are 12 floats, the normal and then three
            // corners, and the attribute word follows at offset 48.
            const char* f = data.constData() + 84 + 50 * qint64(i);
            float v[12];
            for (int k = 0; k < 12; ++k)
                v[k] = qFromLittleEndian<float>(f + 4 * k);
            // The squared length needs no root. A NaN or infinite component of the normal fails
            // the comparison too.
            const float n2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
            ASSERT_NEAR(n2, 1.0f, 1e-3f) << qPrintable(m.first) << " facet " << i;
            ASSERT_EQ(qFromLittleEndian<quint16>(f + 48), 0) << qPrintable(m.first);
        }
    }
}

namespace {

// Values are kept as the text in the file, because the comparison is of strings: "0.20" would not
// match "0.2".
struct LibraryBlock {
    const char* type;
    const char* name;
    int numParts;
    // Used for both posStart and posEnd; null where numParts is 0, as no position is written then.
    const char* pos;
    // Only the third component: "-25" becomes "0, 0, -25".
    const char* forceZ;
    const char* pressure;
    const char* thickness;
    const char* length;
    const char* diameter;
    const char* holeIndex;
    const char* color;  // null for drills
};

// The built-in prototypes, in file order.
const LibraryBlock kBlocks[] = {
    {"FASTENER", "41-32-00-17-", 1, "1.1, 1.6, 0.41", "1000", "0.9", "300", "20", "3.2", "0", "170, 170, 31"},
    {"FASTENER", "41-48-00-17-", 1, "1.1, 1.6, 0.41", "120", "0.2", "700", "20", "4.8", "0", "170, 170, 31"},
    {"DRILL", "SmallDrill", 1, "1.6, 1.5, 0.5", "-25", "0.2", "400", "10", "1", "0", nullptr},
    {"DRILL", "LargeDrill", 1, "1.6, 1.5, 0.5", "-90", "0.2", "400", "10", "1", "0", nullptr},
    {"RIVET", "SmallRivet", 1, "1.6, 1.5, 0.5", "50", "0.2", "200", "10", "1", "0", "170, 170, 31"},
    {"FASTENER", "41-48-05-25-", 1, "1.6, 1.5, 0.5", "140", "0", "0", "30", "4.8", "0", "170, 170, 31"},
    {"FASTENER", "50-57-08-28-", 1, "1.6, 1.5, 0.5", "500", "0", "0", "43", "5.7", "0", "170, 170, 31"},
    {"FASTENER", "54-57-23-42-", 1, "0, 0, 0", "400", "0", "0", "47", "5.7", "0", "170, 170, 31"},
    {"FASTENER", "54-74-07-26-", 1, "0, 0, 0", "400", "0", "0", "31", "7.4", "0", "170, 170, 31"},
    {"FASTENER", "54-74-07-34-", 1, "0, 0, 0", "400", "0", "0", "31", "7.4", "0", "170, 170, 31"},
    {"FASTENER", "DATUM", 0, nullptr, "650", "0", "0", "10", "10", "-1", "255, 0, 0"},
    {"FASTENER", "SLAVE", 0, nullptr, "650", "0", "0", "10", "12", "-1", "0, 0, 255"},
};

using KeyValues = std::vector<std::pair<QString, QString>>;

// Builds the pairs in file order, which matters because vectors compare element by element. A
// fastener with one part has 5 + 3 + 6 + 1 = 15 pairs, a drill 14 for lack of a colour, and DATUM
// 12 for lack of a part.
KeyValues expectedBlock(const LibraryBlock& b)
{
    KeyValues kv = {{"type", b.type},
                    {"name", b.name},
                    {"normal", "0, 0, 1"},
                    {"pivotPosition", "0, 0, 0"},
                    {"numParts", QString::number(b.numParts)}};
    // Covers blocks of no part or one; a prototype with more would need a position for each part
    // in LibraryBlock and further lines here.
    if (b.numParts == 1)
        kv.insert(kv.end(), {{"partIndex", "0"}, {"posStart", b.pos}, {"posEnd", b.pos}});
    kv.insert(kv.end(), {{"force", QString("0, 0, ") + b.forceZ},
                         {"pressure", b.pressure},
                         {"thickness", b.thickness},
                         {"length", b.length},
                         {"diameter", b.diameter},
                         {"holeIndex", b.holeIndex}});
    if (b.color)
        kv.push_back({"color", b.color});
    return kv;
}

} // namespace

// Checks the bytes first and the meaning second: the line ends proven in the first loop are what
// lets the second cut lines by position. Any edit to the library's data has to update the size
// here as well as kBlocks.
TEST(Resources, BuiltInFixtureLibrary)
{
    const QByteArray data = readResource(":fixlib.dat");
    ASSERT_EQ(data.size(), 2733);
    ASSERT_TRUE(data.startsWith("numFixtures=12\r\n"));
    ASSERT_TRUE(data.endsWith("\r\n"));
    // CR only before LF, LF only after CR.
    for (int i = 0; i < data.size(); ++i) {
        // The bounds test comes first in the condition, so a CR as the last byte fails without a
        // read past the end.
        if (data[i] == '\r') {
            ASSERT_TRUE(i + 1 < data.size() && data[i + 1] == '\n') << "byte " << i;
        }
        if (data[i] == '\n') {
            ASSERT_TRUE(i > 0 && data[i - 1] == '\r') << "byte " << i;
        }
    }

    QList<QByteArray> lines = data.split('\n');
    // The data ends with LF, so split() yields one empty piece after it; left in, it would fail
    // the search for '=' below.
    ASSERT_TRUE(lines.last().isEmpty());
    lines.removeLast();
    std::vector<KeyValues> blocks;
    for (int i = 1; i < lines.size(); ++i) {
        // split() took away the LF only, so the last character of each line is still its CR.
        const QString line = QString::fromLatin1(lines[i].chopped(1));
        // Cuts at the first '=': "force=0, 0, 1000" gives eq 5, the key "force" and the value "0,
        // 0, 1000" with its spaces. A result of -1 or 0, no sign or no key, stops the test.
        const int eq = line.indexOf('=');
        ASSERT_GT(eq, 0) << qPrintable(line);
        const QString key = line.left(eq);
        if (key == "type")
            blocks.emplace_back();
        // A "type" line opens each block. A line ahead of the first one stops here, since back()
        // on an empty vector is undefined.
        ASSERT_FALSE(blocks.empty()) << qPrintable(line);
        blocks.back().push_back({key, line.mid(eq + 1)});
    }
    // Has to stop the test on a mismatch: the loop indexes kBlocks, which holds 12 entries, by the
    // number of blocks read.
    ASSERT_EQ(blocks.size(), 12u);
    for (size_t b = 0; b < blocks.size(); ++b)
        EXPECT_EQ(blocks[b], expectedBlock(kBlocks[b])) << "block " << b + 1;
}
