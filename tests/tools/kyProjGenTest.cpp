/*
 * Generates small sample projects into fresh folders and checks what lands on disk against the
 * generator's own answers, against arithmetic done here and against the system's readers.
 * Typically makeProject() parses options, builds and writes, then returns the folder and, if
 * asked, the kyGenProject whose names and node ids say what the files should hold. Text is walked
 * with tokens() or lines() and a moving index, binary data with Bin and a moving position. A walk
 * often ends by checking that the index or position sits exactly at the end, so that surplus data
 * is noticed as well as wrong data.
 */
#include "kyTestEnv.h"

#include "assembly/kyNetScene.h"
#include "common/kyStlMesh.h"

#include "kyGenBroken.h"
#include "kyGenDense.h"
#include "kyGenPlateModel.h"
#include "kyGenProject.h"
#include "kyGenRandom.h"
#include "kyGenReference.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <cstring>
#include <map>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so a caller that must
// tell the two apart needs QFile::exists as well.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Tokens as the system's text readers split them.
QStringList tokens(const QByteArray& text, const char* pattern = "[ \\t=,\\n\\r]+")
{
    // "NumNodes = 4" and "NumNodes=4" both give two tokens, since blanks, "=" and "," all
    // separate. Empty parts are dropped, so a key without a value would shift every later position
    // by one, and the index walks in the tests would then fail.
    return QString::fromLatin1(text).split(QRegularExpression(pattern), Qt::SkipEmptyParts);
}

// A run of line ends counts as one break, so blank lines vanish and an index into the result
// counts only lines with content. Leading blanks of a line stay.
QStringList lines(const QByteArray& text)
{
    return QString::fromLatin1(text).split(QRegularExpression("[\\r\\n]+"), Qt::SkipEmptyParts);
}

// Every line of a text file ends with CR LF.
bool crlfOnly(const QByteArray& text)
{
    // Only an LF without a CR before it is refused. Empty text and a last line without a line end
    // both pass, so the tests go on to check the content itself.
    for (int i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return false;
    return true;
}

// Little-endian reader that fails the test on a read past the end.
struct Bin
{
    QByteArray d;
    // Byte offset of the next read. Tests also set it directly to skip reserved words or to jump
    // to a field; such a jump is not checked by itself, but the next read past the end clears ok.
    int pos = 0;
    // Once false it stays false, so a single atEnd() after the last read reports a failure of any
    // read before it. The failed read itself just returns zero or an empty string.
    bool ok = true;
    template <typename T> T get()
    {
        T v{};
        if (pos + int(sizeof(T)) > d.size()) {
            ok = false;
            return v;
        }
        // Copied rather than cast, because a name string of odd length leaves the numbers after it
        // unaligned. The bytes are taken in the machine's own order, which matches the files on a
        // little-endian machine.
        std::memcpy(&v, d.constData() + pos, sizeof(T));
        pos += int(sizeof(T));
        return v;
    }
    int32_t i32() { return get<int32_t>(); }
    float f32() { return get<float>(); }
    double f64() { return get<double>(); }
    // A string is a 32-bit length without the terminator, the bytes, then one zero byte: "Plate0"
    // takes 4 + 6 + 1 = 11 bytes and an empty string takes 5.
    QByteArray str()
    {
        const int32_t n = i32();
        // The tests run in this order so that the terminator is looked at only after the length is
        // known to be non-negative and to fit. A refused string leaves pos just after its length.
        if (n < 0 || pos + n + 1 > d.size() || d[pos + n] != '\0') {
            ok = false;
            return QByteArray();
        }
        QByteArray s = d.mid(pos, n);
        pos += n + 1;
        return s;
    }
    // Both halves matter: ok catches a file that is too short, the comparison one that is too
    // long.
    bool atEnd() const { return ok && pos == d.size(); }
};

// The arguments hold no output folder, since makeProject() chooses that itself. A refused option
// is recorded as a failure, but the options are returned all the same and the test goes on.
kyGenOptions makeOptions(const QStringList& args)
{
    kyGenOptions opt;
    QString dir = "unused", error;
    EXPECT_TRUE(opt.parse(args, &dir, &error)) << error.toStdString();
    return opt;
}

// Builds and writes a project into a folder of its own and returns that folder; write() is skipped
// when build() fails. With keep, the caller takes over the project and can ask it for file names,
// node ids and gaps. Without it the project is destroyed here and only the files remain.
QString makeProject(const QString& name, const QStringList& args, std::unique_ptr<kyGenProject>* keep = nullptr)
{
    const QString dir = kytest::freshDir(name);
    auto proj = std::make_unique<kyGenProject>(makeOptions(args));
    QString error;
    EXPECT_TRUE(proj->build(&error) && proj->write(dir, &error)) << error.toStdString();
    if (keep)
        *keep = std::move(proj);
    return dir;
}

// Keys are paths relative to dir, so the maps of two folders can be compared entry by entry.
// Hidden files are not listed.
std::map<QString, QByteArray> folderBytes(const QString& dir)
{
    std::map<QString, QByteArray> out;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        out[QDir(dir).relativeFilePath(p)] = readAll(p);
    }
    return out;
}

// Reads a stiffness file: order, dof, values, tag; checks the exact length.
std::vector<double> readStiffness(const QString& path, int* nodes, int* dof)
{
    Bin b{readAll(path)};
    *nodes = b.i32();
    *dof = b.i32();
    // The matrix order is the node count, times 3 when there are three values per node. For 4
    // nodes and one value the file is 4 + 4 + 16 * 8 + 4 = 140 bytes. A file that cannot be read
    // gives order 0 and an empty matrix, and then atEnd() fails.
    const int64_t n = int64_t(*nodes) * (*dof == 3 ? 3 : 1);
    std::vector<double> k(size_t(n * n));
    for (double& v : k)
        v = b.f64();
    EXPECT_EQ(b.i32(), 0) << path.toStdString();
    EXPECT_TRUE(b.atEnd()) << path.toStdString();
    return k;
}

} // namespace

// The values are pinned, since a generator that merely repeats itself could still have changed its
// arithmetic. They are the first three that rand() of the Windows C runtime gives after srand(1).
TEST(ProjGenRandom, SystemSequence)
{
    kyGenRandom r(1);
    EXPECT_EQ(r.next(), 41);
    EXPECT_EQ(r.next(), 18467);
    EXPECT_EQ(r.next(), 6334);
}

TEST(ProjGenDense, CholeskyByPanelsReproducesTheMatrix)
{
    // Orders below, at and across the panel width, so that every panel edge is crossed.
    kyGenRandom rnd(3);
    for (int64_t n : {1, 5, 64, 65, 150}) {
        std::vector<double> a(size_t(n * n));
        // Fills both triangles at once. The n added on the diagonal outweighs the rest of the row,
        // which makes the matrix positive definite: for n = 5 the diagonal is at least 4, while
        // the four other entries are at most 1 each in size.
        for (int64_t i = 0; i < n; ++i)
            for (int64_t j = 0; j <= i; ++j)
                a[size_t(i * n + j)] = a[size_t(j * n + i)] = rnd.uniform(-1.0, 1.0) + (i == j ? double(n) : 0.0);
        // cholesky() works in place, so the original is kept for the comparisons and for the
        // spoiled copy below.
        std::vector<double> l = a;
        ASSERT_TRUE(kyGenDense::cholesky(l, n)) << n;
        double worst = 0.0;
        for (int64_t i = 0; i < n; ++i)
            for (int64_t j = 0; j <= i; ++j) {
                // Entry (i, j) of L times its transpose. The sum stops at k = j because L is zero
                // to the right of its diagonal, while the array still holds the old matrix values
                // there, which must not enter the sum.
                double s = 0.0;
                for (int64_t k = 0; k <= j; ++k)
                    s += l[size_t(i * n + k)] * l[size_t(j * n + k)];
                worst = std::max(worst, std::fabs(s - a[size_t(i * n + j)]));
            }
        // Rounding errors add up with the length of the sums, so the allowed error grows with n.
        EXPECT_LT(worst, 1e-12 * double(n)) << n;
        // The upper triangle is left as it was.
        for (int64_t i = 0; i < n; ++i)
            for (int64_t j = i + 1; j < n; ++j)
                ASSERT_EQ(l[size_t(i * n + j)], a[size_t(i * n + j)]);
        // A matrix that is not positive definite in its last panel is refused.
        std::vector<double> bad = a;
        // A positive definite matrix has only positive diagonal entries. Spoiling the very last
        // one lets every earlier pivot succeed, so the refusal has to come from the last step: -1
        // less a sum of squares is still negative.
        bad[size_t((n - 1) * n + n - 1)] = -1.0;
        EXPECT_FALSE(kyGenDense::cholesky(bad, n)) << n;
    }
}

TEST(ProjGen, SameSeedGivesIdenticalFilesAndAnotherSeedOtherGaps)
{
    const QStringList args{"--plates=3", "--nets=2", "--3d", "--fixed=2", "--seed=7"};
    const auto a = folderBytes(makeProject("same-a", args));
    const auto b = folderBytes(makeProject("same-b", args));
    // Guards against comparing two nearly empty folders. With the sizes equal and each name of a
    // found in b, the two sets of names are the same.
    ASSERT_GT(a.size(), 40u);
    ASSERT_EQ(a.size(), b.size());
    for (const auto& e : a) {
        ASSERT_TRUE(b.count(e.first)) << e.first.toStdString();
        EXPECT_TRUE(e.second == b.at(e.first)) << e.first.toStdString();
    }
    // Only the seed differs from the runs above. The gaps must change with it, while the stiffness
    // must not, because it follows from the plates alone.
    const auto c = folderBytes(makeProject("same-c", {"--plates=3", "--nets=2", "--3d", "--fixed=2", "--seed=8"}));
    EXPECT_FALSE(a.at("proj_initgap0.dat") == c.at("proj_initgap0.dat"));
    EXPECT_TRUE(a.at("K_Plate0_net0.bnr") == c.at("K_Plate0_net0.bnr"));
}

TEST(ProjGen, BadOptionsAreRefusedBeforeAnythingIsBuilt)
{
    // message is only a part of the expected error text, so the wording around it may change.
    struct Case { QStringList args; const char* message; };
    // A switch is refused with any value, even "=0" or "=no", so that nobody believes to have
    // turned it off. --tiny clashes with layout options whichever comes first. "--fixed=2" fails
    // since part numbers start at 0 and the default project has two parts, 0 and 1.
    const Case cases[] = {
        {{"--3d=no"}, "--3d takes no value"},
        {{"--tiny=1"}, "--tiny takes no value"},
        {{"--reference=0"}, "--reference takes no value"},
        {{"--tiny", "--plates=3"}, "--plates"},
        {{"--nets=2", "--tiny"}, "--nets"},
        {{"--tiny", "--fixed=0"}, "--fixed"},
        {{"--tiny", "--grid=3x3"}, "--grid"},
        {{"--broken=nosuch"}, "nosuch"},
        {{"--broken="}, "--broken needs a value"},
        {{"--broken"}, "--broken needs a value"},
        {{"--seed"}, "--seed needs a value"},
        {{"--nodes=3"}, "--nodes"},
        {{"--fixed=2"}, "does not exist"},
        {{"--cfem", "--tiny"}, "--tiny"},
        {{"--free", "--cfem"}, "--free"},
        {{"--frobnicate"}, "unknown option"},
    };
    for (const Case& c : cases) {
        kyGenOptions opt;
        QString dir, error;
        EXPECT_FALSE(opt.parse(c.args + QStringList{"out"}, &dir, &error)) << c.args.join(' ').toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.message))) << error.toStdString();
    }
    // What is allowed: a known variant, "all", and the tiny layout with options it leaves alone.
    for (const QStringList& args : {QStringList{"--broken=stl-truncated"}, QStringList{"--broken=all"},
                                    QStringList{"--tiny", "--seed=3", "--3d", "--gap-files=1"}}) {
        kyGenOptions opt;
        QString dir, error;
        EXPECT_TRUE(opt.parse(args + QStringList{"out"}, &dir, &error)) << error.toStdString();
    }
}

TEST(ProjGen, GapFieldIsNotSymmetricAtOppositeEdges)
{
    // A field of whole waves over the node span repeats at opposite edges; an
    // interpolation that swaps sides would then pass unnoticed.
    for (const QStringList& args : {QStringList{}, QStringList{"--grid=12x10", "--seed=5", "--plates=3"}}) {
        // Each pass of the loop replaces the project, so the gap lookups below always ask the one
        // just built.
        std::unique_ptr<kyGenProject> proj;
        makeProject("asym", args, &proj);
        const int nx = proj->nx(), ny = proj->ny();
        // q numbers a layer pair, the gap between parts q and q + 1, so there is one fewer than
        // there are plates.
        for (int q = 0; q + 1 < proj->plates(); ++q) {
            // Nodes are numbered row by row: on a 12 x 10 grid, column 3 of row 2 is node 2 * 12 +
            // 3 = 27.
            auto g = [&](int i, int j) { return proj->initialGap(q, j * nx + i); };
            const float corners[4] = {g(0, 0), g(nx - 1, 0), g(0, ny - 1), g(nx - 1, ny - 1)};
            for (int a = 0; a < 4; ++a)
                for (int b = a + 1; b < 4; ++b)
                    EXPECT_NE(corners[a], corners[b]) << "corners " << a << ", " << b;
            // Counts of exactly equal values, between each node and its mirror image over the
            // whole grid, and between facing nodes of opposite edges.
            int mirrorX = 0, mirrorY = 0, opposite = 0;
            for (int j = 0; j < ny; ++j)
                for (int i = 0; i < nx; ++i) {
                    mirrorX += g(i, j) == g(nx - 1 - i, j);
                    mirrorY += g(i, j) == g(i, ny - 1 - j);
                }
            for (int j = 0; j < ny; ++j)
                opposite += g(0, j) == g(nx - 1, j);
            for (int i = 0; i < nx; ++i)
                opposite += g(i, 0) == g(i, ny - 1);
            // Some equal values must be allowed. With an odd nx the middle column is its own
            // mirror image and always matches: on a 9 x 7 grid that is 7 of 63 nodes, under a
            // bound of 15.
            EXPECT_LT(mirrorX, nx * ny / 4);
            EXPECT_LT(mirrorY, nx * ny / 4);
            // There are ny comparisons between left and right and nx between bottom and top, so
            // fewer than half may match: on 12 x 10, at most 10 of 22.
            EXPECT_LT(opposite, (nx + ny) / 2);
        }
    }
}

TEST(ProjGen, GravityFilesNameTheirPartEvenAfterAFixedPart)
{
    // Gravity matrices go to the part they name, not to the part at their list position:
    // with part 0 fixed, the first listed file belongs to part 1.
    std::unique_ptr<kyGenProject> proj;
    const QString dir = makeProject("gravity-fixed", {"--plates=3", "--fixed=0", "--nets=2"}, &proj);
    const QStringList t = tokens(readAll(dir + "/proj.kvr"));
    QStringList listed;
    for (int i = 0; i + 1 < t.size(); ++i)
        if (t[i].startsWith("GravityMatrix"))
            listed << t[i + 1];
    // Two nets times the two parts that are not fixed.
    ASSERT_EQ(listed.size(), 2 * 2);
    for (int k = 0; k < listed.size(); ++k) {
        const QString& file = listed[k];
        // The list runs through the nets and, within each, through the free parts: k = 0, 1, 2, 3
        // stands for net 0 part 1, net 0 part 2, net 1 part 1, net 1 part 2.
        const int net = k / 2, part = 1 + k % 2;
        // The part's name is the text after "GravMatr" up to the first "_".
        const QString rest = file.mid(file.lastIndexOf("GravMatr") + 8);
        EXPECT_EQ(rest.left(rest.indexOf('_')), proj->partName(part)) << file.toStdString();
        EXPECT_EQ(file, proj->gravityFile(net, part));
        Bin b{readAll(dir + "/" + file)};
        EXPECT_EQ(b.str(), proj->partName(part).toLatin1());
        // Grid indices of the plate nodes that belong to this net; the file must list the nodes in
        // the same order.
        const std::vector<int> grid = proj->netGrid(net);
        ASSERT_EQ(b.i32(), int(grid.size()));
        // Steps over the two reserved words, which BinaryCompanionFilesHaveTheirLayout checks.
        b.pos += 8;
        for (int g : grid) {
            EXPECT_EQ(b.i32(), 1);
            // Node numbers in gravity files start at 1, those of nodeId() at 0.
            EXPECT_EQ(b.i32(), proj->nodeId(part, g) + 1) << "the nodes of the part it names";
            EXPECT_GT(b.f32(), 0.0f);
        }
        EXPECT_TRUE(b.atEnd());
    }
    // The fixed part gets no gravity file at all, which is why the list above starts with part 1.
    EXPECT_FALSE(QFile::exists(dir + "/" + proj->gravityFile(0, 0)));
}

TEST(ProjGen, StiffnessBlocksAreSpdDenseAndInverseOfFlexibility)
{
    std::unique_ptr<kyGenProject> proj;
    const QString dir = makeProject("spd", {"--plates=3", "--nets=2", "--3d"}, &proj);
    for (int net = 0; net < 2; ++net)
        for (int p = 0; p < 3; ++p) {
            int nodes = 0, dof = 0;
            std::vector<double> k = readStiffness(dir + "/" + proj->stiffnessFile(net, p, false), &nodes, &dof);
            ASSERT_EQ(nodes, int(proj->netGrid(net).size()));
            ASSERT_EQ(dof, 1);
            const int64_t n = nodes;
            // Symmetry is required to the last bit, not within a tolerance, so the writer may not
            // compute the two halves separately with different rounding.
            for (int64_t i = 0; i < n; ++i)
                for (int64_t j = 0; j < n; ++j) {
                    ASSERT_EQ(k[size_t(i * n + j)], k[size_t(j * n + i)]);
                    ASSERT_NE(k[size_t(i * n + j)], 0.0) << "condensed block is dense";
                }
            const QByteArray flex = readAll(dir + "/" + proj->flexibilityFile(net, p));
            // The n * n doubles start at the first byte and 8 more bytes follow them; for n = 4
            // the file has 136 bytes. Checking the size first keeps the indexing below inside the
            // data.
            ASSERT_EQ(flex.size(), 8 * (n * n + 1));
            // Points into flex, so it is valid only as long as flex is alive and unchanged.
            const double* c = reinterpret_cast<const double*>(flex.constData());
            double worst = 0.0;
            for (int64_t i = 0; i < n; ++i)
                for (int64_t j = 0; j < n; ++j) {
                    // Entry (i, j) of K times C, which must be the unit matrix: 1 on the diagonal,
                    // 0 elsewhere.
                    double s = 0.0;
                    for (int64_t l = 0; l < n; ++l)
                        s += k[size_t(i * n + l)] * c[l * n + j];
                    worst = std::max(worst, std::fabs(s - (i == j ? 1.0 : 0.0)));
                }
            EXPECT_LT(worst, 1e-8) << "K C = I, net " << net << " part " << p;
            // Factored in a copy, since k is still needed for the comparison with the 3-D block.
            // Success of the factorisation is the proof that the matrix is positive definite.
            std::vector<double> l = k;
            EXPECT_TRUE(kyGenDense::cholesky(l, n));

            std::vector<double> k3 = readStiffness(dir + "/" + proj->stiffnessFile(net, p, true), &nodes, &dof);
            ASSERT_EQ(dof, 3);
            // Normal direction equals the 2-D block; the two in-plane blocks are equal.
            for (int64_t i = 0; i < n; ++i)
                for (int64_t j = 0; j < n; ++j) {
                    // The three values of a node lie next to each other, normal direction first,
                    // so value a of node i is row 3 * i + a of a matrix 3 * n wide. For n = 2,
                    // entry (1, 0) of the 2-D block is k[2] and k3[18].
                    ASSERT_EQ(k3[size_t((3 * i) * 3 * n + 3 * j)], k[size_t(i * n + j)]);
                    ASSERT_EQ(k3[size_t((3 * i + 1) * 3 * n + 3 * j + 1)], k3[size_t((3 * i + 2) * 3 * n + 3 * j + 2)]);
                    // Normal and in-plane directions do not act on each other, so contact results
                    // are the same whichever of the two files is used for the normal direction.
                    ASSERT_EQ(k3[size_t((3 * i) * 3 * n + 3 * j + 1)], 0.0);
                }
            l = k3;
            EXPECT_TRUE(kyGenDense::cholesky(l, 3 * n));
        }
}

TEST(ProjGen, SingleLoadedNodeMatchesThePlateFormula)
{
    // Flexibility at a node = deflection under a unit load there; the continuous
    // simply supported plate gives it by the Navier series, scaled by 1 / D.
    struct Case { int nx, ny, part; };
    // Two grid sizes, and on the first one both parts, since the rigidity is asked for by part.
    const Case cases[] = {{9, 7, 0}, {9, 7, 1}, {15, 11, 0}};
    for (const Case& cs : cases) {
        std::unique_ptr<kyGenProject> proj;
        kyGenOptions opt = makeOptions({QStringLiteral("--grid=%1x%2").arg(cs.nx).arg(cs.ny)});
        proj = std::make_unique<kyGenProject>(opt);
        QString error;
        ASSERT_TRUE(proj->build(&error));
        std::vector<double> c;
        // Only the flexibility is wanted here, so the place for the stiffness is passed as null.
        ASSERT_TRUE(proj->blockMatrices(0, cs.part, false, nullptr, &c));
        const int n = cs.nx * cs.ny;
        // On the 9 x 7 grid this is 3 * 9 + 4 = 31, the exact middle. The off-centre node is
        // column 2 of row 1, number 11, so an error that symmetry hides at the centre shows up
        // there.
        const int centre = (cs.ny / 2) * cs.nx + cs.nx / 2;
        const int offCentre = 1 * cs.nx + 2;
        const kyGenPlateModel plate(cs.nx, cs.ny, opt.spacing, 2, opt.margin);
        // Node coordinates count from the first node, those of the series from the corner of the
        // plate, which lies outside the node grid by the margin. The offset takes one to the
        // other.
        const double off = plate.edgeOffset();
        for (int g : {centre, offCentre}) {
            const double x = off + proj->nodeX(g), y = off + proj->nodeY(g);
            // The load and the point where the deflection is read are the same, which makes the
            // result comparable with a diagonal entry of the flexibility matrix.
            const double w = kyGenPlateModel::navierDeflection(plate.lengthX(), plate.lengthY(), x, y, x, y, 400) /
                             proj->flexuralRigidity(cs.part);
            const double fd = c[size_t(g) * size_t(n) + size_t(g)];
            // The ratio is compared, so the 5 percent are relative. The grid model only
            // approximates the continuous plate, and a tighter bound would test the grid size
            // instead of the formula.
            EXPECT_NEAR(fd / w, 1.0, 0.05) << cs.nx << "x" << cs.ny << " node " << g;
        }
    }
}

TEST(ProjGen, ProjectFileTokensAndCompanionNames)
{
    std::unique_ptr<kyGenProject> proj;
    const QString dir = makeProject("kvr", {"--plates=3", "--nets=2", "--3d", "--fixed=1"}, &proj);
    const QByteArray text = readAll(dir + "/proj.kvr");
    ASSERT_TRUE(crlfOnly(text));
    const QStringList t = tokens(text);
    int i = 0;
    // Checks the next token and moves on even when it differs, so one wrong value does not make
    // all later ones fail too. The ASSERT leaves only this lambda, not the test.
    auto expect = [&](const QString& s) { ASSERT_LT(i, t.size()); EXPECT_EQ(t[i++], s); };
    expect("NumParts"); expect("3"); expect("5550000");
    expect("Plate0"); expect("plate0.stl"); expect("Plate1"); expect("plate1.stl"); expect("Plate2"); expect("plate2.stl");
    expect("AssemblyNumber"); expect("0");
    expect("SubAreaNumber"); expect("1"); expect("Stack0"); expect("NumPartsInSubArea"); expect("3");
    expect("Plate0"); expect("Plate1"); expect("Plate2");
    expect("DispCalc"); expect("Absolute"); expect("NetNumber"); expect("2");
    for (int net = 0; net < 2; ++net) {
        expect("CalcNetStructure"); expect(QStringLiteral("net%1.str").arg(net));
        // (2 free + 1 fixed) x 2 dimensions.
        expect("NumMatrices"); expect("6");
        // Counters for the four kinds of entry; the order in which the kinds follow each other is
        // left open.
        int plain = 0, fixed = 0, three = 0, flex = 0;
        // The entries come in pairs of key and value up to the first token that names the initial
        // gaps.
        while (i < t.size() && !t[i].contains("InitialGap")) {
            const QString key = t[i++], value = t[i++];
            ASSERT_TRUE(key.contains("RigidityMatrix") || key.contains("NetFlex")) << key.toStdString();
            // The order of these branches matters: the 3-D entry of a fixed part may carry both
            // marks, and it has to count as fixed, not as a 3-D file.
            if (key.contains("NetFlex")) {
                ++flex;
                EXPECT_TRUE(QFile::exists(dir + "/" + value));
            } else if (value.contains("FixedPart")) {
                // An entry of the fixed part only has to carry the right name; whether a file of
                // that name exists is not asked, unlike for the other kinds.
                ++fixed;
                EXPECT_TRUE(value.startsWith("FixedPartPlate1"));
            } else if (value.contains("_3D.")) {
                ++three;
                EXPECT_TRUE(QFile::exists(dir + "/" + value));
            } else {
                ++plain;
                EXPECT_TRUE(QFile::exists(dir + "/" + value));
            }
        }
        EXPECT_EQ(plain, 2);
        EXPECT_EQ(three, 2);
        EXPECT_EQ(fixed, 2);
        EXPECT_EQ(flex, 2);
        // The six matrices announced are the plain, 3-D and fixed entries, 2 + 2 + 2; the
        // flexibility entries come on top. That makes 8 entries, within the limit of twice the
        // announced number.
        EXPECT_LE(plain + three + fixed + flex, 2 * 6);
        expect("InitialGap"); expect(QStringLiteral("proj_initgap%1.dat").arg(net));
        expect("MonitorMatrix1"); expect(QStringLiteral("monitor%1.dat").arg(net));
        for (int g = 0; g < 2; ++g) {
            ASSERT_TRUE(t[i++].contains("GravityMatrix"));
            EXPECT_TRUE(QFile::exists(dir + "/" + t[i++]));
        }
    }
    // Keys that stand once, after the blocks of all nets, each followed by the name of a file in
    // the folder.
    const QStringList trailing{"FasteningMap", "FixtureInstalled", "FastenerHoleLinks", "InitGapStencil",
                               "OperationStages", "CoordinateGrid"};
    for (const QString& key : trailing) {
        expect(key);
        ASSERT_LT(i, t.size());
        EXPECT_TRUE(QFile::exists(dir + "/" + t[i++])) << key.toStdString();
    }
    expect("QuadTolerance"); expect("10"); expect("10"); expect("1");
    // Nothing may follow the last value, so a new key in the writer has to be added here too.
    EXPECT_EQ(i, t.size());
}

TEST(ProjGen, MeshesStructureAndInitialGapsAgree)
{
    std::unique_ptr<kyGenProject> proj;
    const QString dir = makeProject("net", {"--plates=3", "--nets=2", "--3d"}, &proj);
    // STL: every part binary with an "STLE" header, its contact face marked by attribute 1
    // and facing the neighbour (part 0 up, the others down), the other faces 0.
    for (int p = 0; p < 3; ++p) {
        Bin b{readAll(dir + "/" + proj->stlFile(p))};
        ASSERT_EQ(proj->stlFile(p), QStringLiteral("plate%1.stl").arg(p));
        ASSERT_TRUE(b.d.startsWith("STLE"));
        b.pos = 80;
        const int count = b.i32();
        // Binary STL has an 80-byte header, a 4-byte facet count and 50 bytes per facet: 12 floats
        // and a 16-bit attribute.
        ASSERT_EQ(b.d.size(), 84 + 50 * count);
        int contact = 0;
        for (int f = 0; f < count; ++f) {
            // The normal comes first in a facet, so its z part is at offset 8; the attribute
            // follows the 12 floats, at offset 48.
            b.pos = 84 + 50 * f + 8;
            const float nz = b.f32();
            b.pos = 84 + 50 * f + 48;
            const uint16_t attr = b.get<uint16_t>();
            ASSERT_LE(attr, 1);
            if (attr == 1) {
                ++contact;
                EXPECT_EQ(nz, p == 0 ? 1.0f : -1.0f);
            }
        }
        // The plate is a box whose five other faces take two triangles each, 10 in all. Every
        // further facet belongs to the contact face.
        EXPECT_EQ(contact, count - 10) << "part " << p;
        // The system's reader keeps the contact marks of these files.
        kyStlMesh mesh;
        ASSERT_EQ(mesh.read(dir + "/" + proj->stlFile(p)), 0) << mesh.errorText().toStdString();
        ASSERT_EQ(mesh.count, count);
        int marked = 0;
        for (int f = 0; f < mesh.count; ++f)
            marked += mesh.facets[f].attribute == 1;
        EXPECT_EQ(marked, contact);
    }
    // --text-mesh: part 0's mesh in the ASCII form, the others stay binary.
    {
        std::unique_ptr<kyGenProject> textProj;
        const QString textDir = makeProject("text-mesh", {"--text-mesh"}, &textProj);
        EXPECT_EQ(textProj->stlFile(0), "plate0_text.stl");
        EXPECT_FALSE(QFile::exists(textDir + "/plate0.stl"));
        EXPECT_TRUE(readAll(textDir + "/plate1.stl").startsWith("STLE"));
        EXPECT_TRUE(tokens(readAll(textDir + "/proj.kvr")).contains("plate0_text.stl"));
        const QByteArray text = readAll(textDir + "/plate0_text.stl");
        ASSERT_TRUE(crlfOnly(text));
        // Empty parts are kept, because the loop below steps by line number.
        const QStringList ls = QString::fromLatin1(text).split("\r\n");
        int facets = 0;
        for (int i = 1; i < ls.size() && !ls[i].startsWith("endsolid"); i += 7, ++facets) {
            ASSERT_EQ(ls[i].mid(2, 12), "facet normal") << i;
            ASSERT_TRUE(ls[i + 2].trimmed().startsWith("vertex "));
        }
        // A plain box needs only 12 triangles; more of them show that the contact face is
        // subdivided.
        EXPECT_GT(facets, 12);
        EXPECT_TRUE(ls[1 + 7 * facets].startsWith("endsolid"));
        kyStlMesh mesh;
        ASSERT_EQ(mesh.read(textDir + "/plate0_text.stl"), 0) << mesh.errorText().toStdString();
        EXPECT_EQ(mesh.count, facets);
    }
    for (int net = 0; net < 2; ++net) {
        const QByteArray text = readAll(dir + "/" + proj->structureFile(net));
        ASSERT_TRUE(crlfOnly(text));
        const QStringList t = tokens(text);
        ASSERT_EQ(t[0], "NumNodes");
        ASSERT_EQ(t[2], "NodeCoordinates");
        // The node count covers all three parts of the net, each with the same grid nodes.
        const int n = t[1].toInt();
        const int per = int(proj->netGrid(net).size());
        ASSERT_EQ(n, 3 * per);
        // 7 header tokens + "3D_flag"; rows of 11 tokens.
        EXPECT_EQ(t[3 + 7], "3D_flag");
        // Tokens 0 to 2 are the two keys and the count; the names of the columns fill 3 to 10, so
        // the first row starts at token 11.
        int i = 3 + 8;
        // Pairs of part and node id, collected here and used further down to prove that
        // quadrangles and gap rows name existing nodes of the right part.
        QSet<QPair<int, int>> nodes;
        int previousPart = 0;
        for (int r = 0; r < n; ++r, i += 11) {
            const int part = t[i + 9].toInt();
            EXPECT_GE(part, previousPart) << "nodes grouped by part";
            previousPart = part;
            EXPECT_EQ(t[i + 6], "-1");
            EXPECT_EQ(t[i + 7], "0");
            EXPECT_EQ(t[i + 10], "1");
            nodes.insert({part, t[i].toInt()});
        }
        // A set drops duplicates, so the full size shows that no part lists a node id twice.
        ASSERT_EQ(nodes.size(), n);
        // All quadrangles are read before any link is checked, because a link may name a
        // quadrangle that stands later in the file.
        std::map<int, std::vector<int>> links;
        std::map<int, int> quadPart;
        int quads = 0;
        while (i < t.size()) {
            ASSERT_EQ(t[i], "QuadrangleId");
            const int id = t[i + 1].toInt();
            ASSERT_EQ(t[i + 2], "QuadSet");
            ASSERT_EQ(t[i + 4], "PartId");
            const int part = t[i + 5].toInt();
            ASSERT_EQ(t[i + 6], "isRight");
            ASSERT_EQ(t[i + 8], "QuadLinks");
            // Six links per quadrangle: 0 to 3 for its sides, 4 to the next part, 5 to the
            // previous one. A negative number means that there is no neighbour.
            for (int k = 0; k < 6; ++k)
                links[id].push_back(t[i + 9 + k].toInt());
            i += 15;
            ASSERT_EQ(t[i], "QuadParts");
            // QuadParts is followed by its own count and that many values, so the step depends on
            // the count just read.
            i += 2 + t[i + 1].toInt();
            ASSERT_EQ(t[i], "RedDivision");
            ASSERT_EQ(t[i + 2], "BlueDivision");
            // A side cut into d pieces has d + 1 nodes: divisions of 2 and 3 give 3 * 4 = 12 node
            // ids.
            const int count = (t[i + 1].toInt() + 1) * (t[i + 3].toInt() + 1);
            i += 4;
            for (int k = 0; k < count; ++k)
                ASSERT_TRUE(nodes.contains({part, t[i + k].toInt()})) << t[i + k].toStdString();
            i += count;
            quadPart[id] = part;
            ++quads;
        }
        EXPECT_EQ(quads, net == 0 ? 12 : 3);
        for (const auto& q : links) {
            // Through-thickness links join the quadrangle of the next and previous part.
            if (q.second[4] >= 0) {
                EXPECT_EQ(quadPart[q.second[4]], quadPart[q.first] + 1);
                EXPECT_EQ(links[q.second[4]][5], q.first);
            }
            // Links must hold both ways, and facing sides differ by 2: if side 1 leads to another
            // quadrangle, side 3 of that one must lead back here.
            for (int k = 0; k < 4; ++k) {
                if (q.second[k] >= 0) {
                    EXPECT_EQ(links[q.second[k]][(k + 2) % 4], q.first);
                }
            }
        }
        // Initial gaps: a block per adjacent pair, rows of three tokens naming nodes of that pair.
        const QByteArray gtext = readAll(dir + "/" + proj->initialGapFile(net));
        ASSERT_TRUE(crlfOnly(gtext));
        // p1 and p2 keep the pair named by the latest header lines, and the rows after them belong
        // to it. They start at -1, so a row ahead of any header finds no node and fails.
        int p1 = -1, p2 = -1, rows = 0;
        for (const QString& line : lines(gtext)) {
            const QStringList lt = tokens(line.toLatin1());
            if (lt[0] == "SubAreaId") {
                EXPECT_EQ(lt[1], "0");
            } else if (lt[0] == "PartId1") {
                p1 = lt[1].toInt();
            } else if (lt[0] == "PartId2") {
                p2 = lt[1].toInt();
                EXPECT_EQ(p2, p1 + 1);
            } else {
                ASSERT_EQ(lt.size(), 3);
                EXPECT_TRUE(nodes.contains({p1, lt[0].toInt()}));
                EXPECT_TRUE(nodes.contains({p2, lt[1].toInt()}));
                EXPECT_GE(lt[2].toDouble(), 0.0);
                ++rows;
            }
        }
        // Three parts make two adjacent pairs, and each has a row for every node of the net.
        EXPECT_EQ(rows, 2 * per);
    }
}

TEST(ProjGen, BinaryCompanionFilesHaveTheirLayout)
{
    std::unique_ptr<kyGenProject> proj;
    const QString dir = makeProject("bin", {"--plates=3", "--gap-files=3", "--nets=2"}, &proj);
    const int per = proj->nodesPerPart();
    // Gravity matrices: name, count, two reserved words, entries (1 value, id + 1).
    for (int p = 0; p < 3; ++p) {
        Bin b{readAll(dir + "/" + proj->gravityFile(0, p))};
        EXPECT_EQ(b.str(), proj->partName(p).toLatin1());
        ASSERT_EQ(b.i32(), per);
        EXPECT_EQ(b.i32(), 0);
        EXPECT_EQ(b.i32(), 0);
        double total = 0.0;
        for (int k = 0; k < per; ++k) {
            EXPECT_EQ(b.i32(), 1);
            EXPECT_EQ(b.i32(), proj->nodeId(p, k) + 1);
            total += b.f32();
        }
        EXPECT_TRUE(b.atEnd());
        // Part of the plate's weight reaches the contact nodes, never more than all of it.
        const double weight = 2.7e-6 * 9.81 * proj->options().thicknessOf(p) * (8 + 4) * 15 * (6 + 4) * 15;
        // The plate is (8 + 4) * 15 = 180 long and (6 + 4) * 15 = 150 wide, that is the cells of
        // the grid plus its margins.
        EXPECT_GT(total, 0.2 * weight);
        EXPECT_LT(total, 1.0 * weight);
    }
    // Gap cloud: one value per layer pair and sub-area, sub-areas in part-0 node order.
    for (int f = 0; f < 3; ++f) {
        // The file number is padded to three digits: gap000.bin, gap001.bin, gap002.bin.
        Bin b{readAll(dir + QStringLiteral("/gapcloud/gap%1.bin").arg(f, 3, 10, QChar('0')))};
        // Net 1 holds a copy of net 0's sub-areas, so they come twice.
        ASSERT_EQ(b.i32(), 2 * per);
        // The values of net 0, two per sub-area, kept to be compared with the second half of the
        // file. Sub-area per + 5 must repeat entries 10 and 11 exactly.
        std::vector<float> first;
        for (int s = 0; s < 2 * per; ++s) {
            ASSERT_EQ(b.i32(), 2);
            for (int q = 0; q < 2; ++q) {
                const float g = b.f32();
                EXPECT_GE(g, 0.0f);
                // The clouds scatter around the nominal gap of the same node, so they only have to
                // stay near it; s % per leads the copies back to their node.
                EXPECT_NEAR(g, proj->initialGap(q, s % per), 0.2);
                if (s < per)
                    first.push_back(g);
                else
                    EXPECT_EQ(g, first[size_t(2 * (s - per) + q)]);
            }
        }
        EXPECT_TRUE(b.atEnd());
    }
    // Stages: two stages, the second current with the installed fasteners.
    {
        Bin b{readAll(dir + "/" + proj->stagesFile())};
        ASSERT_EQ(b.i32(), 2);
        for (int st = 0; st < 2; ++st) {
            EXPECT_EQ(b.get<uint8_t>(), st == 1 ? 1 : 0);
            EXPECT_FALSE(b.str().isEmpty());
            const int terms = b.i32();
            // The first stage holds no fasteners, so the body of the loop below runs only for the
            // second.
            EXPECT_EQ(terms, st == 1 ? int(proj->fasteners().size()) : 0);
            for (int k = 0; k < terms; ++k) {
                EXPECT_EQ(b.i32(), 1);
                EXPECT_EQ(QString::fromLatin1(b.str()), proj->fasteners()[size_t(k)].name);
                for (int v = 0; v < 6; ++v)
                    b.f32();
                EXPECT_EQ(b.i32(), 0);
                ASSERT_EQ(b.i32(), 3);
                for (int p = 0; p < 3; ++p) {
                    EXPECT_EQ(b.i32(), p);
                    for (int v = 0; v < 6; ++v)
                        b.f32();
                }
                EXPECT_EQ(b.f32(), 0.0f);
                EXPECT_EQ(b.f32(), 0.0f);
                // The force points down the z axis, hence the minus sign. The cast brings the
                // double to the precision of the file; without it the comparison could fail on
                // rounding alone.
                EXPECT_EQ(b.f32(), float(-proj->fasteners()[size_t(k)].force));
                for (int v = 0; v < 4; ++v) // pressure, length, thickness, diameter
                    EXPECT_GT(b.f32(), 0.0f);
                EXPECT_EQ(b.i32(), proj->fasteners()[size_t(k)].hole);
                EXPECT_EQ(b.get<uint32_t>(), 0xFFAAAA1Fu);
            }
            ASSERT_EQ(b.i32(), 3);
            for (int p = 0; p < 3; ++p)
                EXPECT_EQ(b.i32(), p);
            EXPECT_EQ(b.str(), QByteArray());
            for (int v = 0; v < 3; ++v)
                EXPECT_EQ(b.f32(), 0.0f);
        }
        EXPECT_TRUE(b.atEnd());
    }
    // Stencils: one per layer pair, 9 points, 5 masters, 4 slaves, 4 quadrangles.
    {
        Bin b{readAll(dir + "/" + proj->stencilFile())};
        ASSERT_EQ(b.i32(), 2);
        for (int q = 0; q < 2; ++q) {
            EXPECT_EQ(b.i32(), q);
            EXPECT_EQ(b.i32(), q + 1);
            ASSERT_EQ(b.i32(), 9);
            for (int k = 0; k < 9; ++k) {
                // Ids here start at 0 and run on from part to part, so the lower part q of the
                // pair owns q * per up to (q + 1) * per - 1.
                const int id = b.i32();
                EXPECT_GE(id, q * per);
                EXPECT_LT(id, (q + 1) * per);
                b.f32(); b.f32(); b.f32();
                EXPECT_FALSE(b.str().isEmpty());
                EXPECT_GE(b.f32(), 0.0f);
            }
            ASSERT_EQ(b.i32(), 5);
            // Masters are points 1, 3, 5, 7, 9 and slaves 2, 4, 6, 8, counted from 1, so each of
            // the nine points has exactly one role.
            for (int k = 0; k < 5; ++k)
                EXPECT_EQ(b.i32(), 2 * k + 1);
            ASSERT_EQ(b.i32(), 4);
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(b.i32(), 2 * k + 2);
            ASSERT_EQ(b.i32(), 4);
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(b.i32(), k);
                for (int c = 0; c < 4; ++c) {
                    const int corner = b.i32();
                    EXPECT_GE(corner, 1);
                    EXPECT_LE(corner, 9);
                }
                // The known corners are masters, hence odd numbers. Each quadrangle has two of
                // them, and the other two corners are slaves.
                const int known = b.i32();
                EXPECT_EQ(known, 2);
                for (int c = 0; c < known; ++c)
                    EXPECT_EQ(b.i32() % 2, 1);
            }
        }
        EXPECT_TRUE(b.atEnd());
    }
}

TEST(ProjGen, TextCompanionFilesHaveTheirLayout)
{
    std::unique_ptr<kyGenProject> proj;
    const QString dir = makeProject("text", {}, &proj);
    const int holes = int(proj->holes().size());
    ASSERT_GE(holes, 4);
    // Hole definitions: same number of data lines in the block of every part, 5 tokens each.
    {
        const QByteArray text = readAll(dir + "/" + proj->fasteningMapFile());
        ASSERT_TRUE(crlfOnly(text));
        const QStringList ls = lines(text);
        EXPECT_EQ(ls[0], "HoleScale=1");
        EXPECT_EQ(ls[1], "FastScale=3");
        EXPECT_EQ(ls[2], "   X    Y    Z    HoleSize");
        int i = 3;
        bool atNode = false, inCell = false;
        for (int p = 0; p < 2; ++p) {
            // The first three lines are the file's header; from here on i counts lines and has to
            // reach the end exactly.
            EXPECT_EQ(ls[i++], "  PivotSubAreaId = 0");
            EXPECT_EQ(ls[i++], QStringLiteral("  PivotPartId = %1").arg(p));
            for (int h = 0; h < holes; ++h, ++i) {
                const QStringList t = ls[i].split(' ', Qt::SkipEmptyParts);
                ASSERT_EQ(t.size(), 5);
                EXPECT_EQ(t[0], "0");
                // Nodes are 15 apart, so a hole lies on one only if both quotients are whole: (30,
                // 45) gives 2 and 3, a node, while (37.5, 45) gives 2.5 and lies inside a cell.
                const double x = t[1].toDouble() / 15.0, y = t[2].toDouble() / 15.0;
                const bool node = x == std::floor(x) && y == std::floor(y);
                (node ? atNode : inCell) = true;
                EXPECT_TRUE(t[4] == "4.8" || t[4] == "3.2");
            }
        }
        EXPECT_EQ(i, ls.size());
        EXPECT_TRUE(atNode && inCell) << "holes at nodes and inside cells";
    }
    // Fixture library and installed fixtures: text blocks with the keys in their order.
    const QStringList base{"type", "name", "normal", "pivotPosition", "numParts"};
    // Names of all fixtures in the library. It is filled by the first block and then used to check
    // the installed fixtures and the links, so that block has to stay first.
    QSet<QString> library;
    {
        const QByteArray text = readAll(dir + "/fixlib.dat");
        ASSERT_TRUE(crlfOnly(text));
        const QStringList t = tokens(text);
        ASSERT_EQ(t[0], "numFixtures");
        int i = 2;
        for (int k = 0; k < t[1].toInt(); ++k) {
            // Read before i moves on: the type is the first value of a fixture and its name the
            // second.
            const QString kind = t[i + 1];
            library.insert(t[i + 3]);
            // Tokens taken by each key of base with its values: 2 for a single value, 4 for a
            // vector of three.
            const int width[5] = {2, 2, 4, 4, 2};
            for (int b = 0; b < 5; ++b) {
                ASSERT_EQ(t[i], base[b]);
                i += width[b];
            }
            // i has just passed the value of numParts, so that value is one token back.
            const int parts = t[i - 1].toInt();
            EXPECT_EQ(parts, 1);
            for (int p = 0; p < parts; ++p) {
                ASSERT_EQ(t[i], "partIndex");
                ASSERT_EQ(t[i + 2], "posStart");
                ASSERT_EQ(t[i + 6], "posEnd");
                // partIndex takes 2 tokens, posStart and posEnd 4 each.
                i += 10;
            }
            ASSERT_EQ(t[i], "force");
            i += 4;
            for (const char* key : {"pressure", "thickness", "length", "diameter", "holeIndex"}) {
                ASSERT_EQ(t[i], key);
                i += 2;
            }
            // A drill has no colour entry, so its block is four tokens shorter; reading one anyway
            // would run into the next fixture.
            if (kind != "DRILL") {
                ASSERT_EQ(t[i], "color");
                i += 4;
            }
        }
        EXPECT_EQ(i, t.size());
    }
    {
        const QByteArray text = readAll(dir + "/" + proj->installedFile());
        ASSERT_TRUE(crlfOnly(text));
        const QStringList t = tokens(text);
        ASSERT_EQ(t[0], "numFixtures");
        ASSERT_EQ(t[1].toInt(), int(proj->fasteners().size()));
        int i = 2;
        for (const kyGenFastener& f : proj->fasteners()) {
            EXPECT_EQ(t[i + 1], "FASTENER");
            EXPECT_EQ(t[i + 3], f.name);
            EXPECT_TRUE(library.contains(f.name));
            i += 4;
            ASSERT_EQ(t[i], "normal");
            const double n[3] = {t[i + 1].toDouble(), t[i + 2].toDouble(), t[i + 3].toDouble()};
            // Steps over normal and pivotPosition, 4 tokens each.
            i += 4 + 4;
            ASSERT_EQ(t[i], "numParts");
            ASSERT_EQ(t[i + 1], "2");
            // numParts with its value, then 10 tokens for each of the two joined parts.
            i += 2 + 2 * 10;
            ASSERT_EQ(t[i], "force");
            // The file holds the force as a vector. Its product with the normal gives back the
            // signed size, whichever way the normal points.
            const double forceN = n[0] * t[i + 1].toDouble() + n[1] * t[i + 2].toDouble() + n[2] * t[i + 3].toDouble();
            EXPECT_DOUBLE_EQ(forceN, f.force);
            // The force takes 4 tokens and the five single-value keys 2 each; holeIndex is the
            // last of them, so its value is at i - 1 afterwards.
            i += 4 + 5 * 2;
            EXPECT_EQ(t[i - 1].toInt(), f.hole);
            ASSERT_EQ(t[i], "color");
            i += 4;
        }
        EXPECT_EQ(i, t.size());
    }
    // Links: count, header, diameter and a library fastener per line.
    {
        const QByteArray text = readAll(dir + "/" + proj->linksFile());
        ASSERT_TRUE(crlfOnly(text));
        const QStringList ls = QString::fromLatin1(text).split("\r\n", Qt::SkipEmptyParts);
        ASSERT_EQ(ls[0], "numLinks=2");
        EXPECT_EQ(ls[1], "Hole diameter  / Fastener name");
        // The count, the heading and one line for each of the two links.
        ASSERT_EQ(ls.size(), 4);
        for (int k = 2; k < 4; ++k) {
            const QStringList t = ls[k].split(' ', Qt::SkipEmptyParts);
            ASSERT_EQ(t.size(), 2);
            EXPECT_TRUE(library.contains(t[1]));
        }
    }
    // Fastening file: hole numbers each followed by one blank, no line end.
    {
        const QByteArray text = readAll(dir + "/" + proj->slvFile());
        // The blank after the last number and the lack of a line end belong to the format, so they
        // are checked on the raw text; tokens() would hide both.
        EXPECT_FALSE(text.contains('\n'));
        EXPECT_TRUE(text.endsWith(' '));
        const QStringList t = tokens(text);
        ASSERT_EQ(t.size(), int(proj->fasteners().size()));
        for (const QString& h : t)
            EXPECT_LT(h.toInt(), holes);
    }
    // Monitor points: six type blocks, 12 coefficients per node for the node points.
    {
        const QStringList t = tokens(readAll(dir + "/" + proj->monitorFile(0)));
        ASSERT_EQ(t[0], "CalcNetNumNodes");
        const int n = t[1].toInt();
        EXPECT_EQ(n, proj->nodesPerPart());
        ASSERT_EQ(t[2], "numDOF");
        int i = 4;
        for (const char* type : {"MP_NODE", "MP_3D", "MP_2D", "MP_ROD", "MP_BAR", "MP_BEAM"}) {
            ASSERT_EQ(t[i], "type");
            ASSERT_EQ(t[i + 1], type);
            ASSERT_EQ(t[i + 2], "count");
            const int c = t[i + 3].toInt();
            i += 4;
            // A type without points stops after its count: it has no params entry, and the next
            // type follows at once.
            if (c == 0)
                continue;
            ASSERT_EQ(t[i], "params");
            const int params = t[i + 1].toInt();
            EXPECT_EQ(params, 12);
            i += 2;
            for (int k = 0; k < c; ++k) {
                ASSERT_EQ(t[i], "name");
                ASSERT_EQ(t[i + 2], "pos");
                ASSERT_EQ(t[i + 6], "part");
                // name takes 2 tokens, pos 4 and part 2, then come 12 coefficients for each of the
                // n nodes. With 63 nodes a point takes 8 + 756 tokens.
                i += 8 + params * n;
            }
        }
        EXPECT_EQ(i, t.size());
    }
    // Coordinate grid and gravity list.
    {
        const QStringList ls = lines(readAll(dir + "/" + proj->gridFile()));
        ASSERT_EQ(ls[0], "NumLines = 2");
        QSet<QString> names;
        for (int k = 1; k < ls.size(); ++k) {
            const QStringList t = ls[k].split(' ', Qt::SkipEmptyParts);
            ASSERT_EQ(t.size(), 4);
            names.insert(t[0]);
        }
        // Each row is a line's name and a point; the rows share their names, so the number of
        // different names is the number of grid lines.
        EXPECT_EQ(names.size(), 2);
        const QStringList g = lines(readAll(dir + "/" + proj->gravityListFile()));
        EXPECT_EQ(g[0], "Value = 9.81");
        EXPECT_EQ(g[1], "Direction = 0 0 -1");
        EXPECT_EQ(g[2], "GravityMatrix =GravMatrPlate0_0.bnr");
    }
}

TEST(ProjGen, ReferenceSolutionIsOptimal)
{
    const QStringList variants[] = {{}, {"--plates=3", "--seed=3"}, {"--fixed=1"}, {"--grid=12x10", "--seed=5"}};
    for (const QStringList& args : variants) {
        std::unique_ptr<kyGenProject> proj;
        const QString dir = makeProject("ref", args, &proj);
        kyGenReference ref(*proj);
        QString error;
        ASSERT_TRUE(ref.solve(&error)) << error.toStdString();
        // Together these are the optimality conditions of a contact problem: forces in balance, no
        // overlap, no pulling contact, and no force where a gap is open. The check thus needs no
        // second solver to compare with.
        const kyGenReference::Residuals r = ref.residuals();
        EXPECT_LT(r.stationarity, 1e-9) << args.join(' ').toStdString();
        EXPECT_LT(r.infeasibility, 1e-9);
        // Compared without a tolerance: not even a tiny pulling force is accepted.
        EXPECT_LE(r.negativeForce, 0.0);
        EXPECT_LT(r.complementarity, 1e-9);
        EXPECT_GT(ref.activeCount(), 0) << "the fasteners close some gaps";
        // Some gaps closed and some open means that both sides of the contact conditions are
        // really exercised.
        EXPECT_LT(ref.activeCount(), ref.constraints());
        // The written gaps are the solution's.
        const QStringList ls = lines(readAll(dir + "/reference/ref_gaps.txt"));
        // One heading line, then a line per constraint.
        ASSERT_EQ(ls.size(), ref.constraints() + 1);
        for (int k = 0; k < ref.constraints(); ++k) {
            const QStringList t = ls[k + 1].split(' ');
            ASSERT_EQ(t.size(), 7);
            // Exact equality, although the file was written before ref was solved: the solver has
            // to repeat itself bit for bit, and the text has to carry enough digits to give back
            // the same double.
            EXPECT_EQ(t[5].toDouble(), ref.gap()[size_t(k)]);
            EXPECT_EQ(t[6].toDouble(), ref.contactForce()[size_t(k)]);
        }
        const QByteArray x = readAll(dir + "/reference/ref_x.bin");
        // 8 bytes ahead of the values, then one double per unknown.
        ASSERT_EQ(x.size(), 8 + 8 * ref.unknowns());
    }
}

TEST(ProjGen, TinyVariantFollowsFromOneLineOfArithmetic)
{
    std::unique_ptr<kyGenProject> proj;
    const QString dir = makeProject("tiny", {"--tiny"}, &proj);
    kyGenReference ref(*proj);
    QString error;
    ASSERT_TRUE(ref.solve(&error));
    // Two parts with four nodes each, one unknown per node, and one gap for each of the four node
    // pairs.
    ASSERT_EQ(ref.unknowns(), 8);
    ASSERT_EQ(ref.constraints(), 4);
    // k = 1e4 N/mm on both sides, F = 200 daN: free closure 10 * 200 * 2 / 1e4 = 0.4 > g0 = 0.25,
    // so the gap closes and the contact force is 2000 - 0.25 * 1e4 / 2 = 750 N. Every number
    // is exact in binary, so the solution is exact too.
    EXPECT_NEAR(ref.gap()[0], 0.0, 1e-13);
    EXPECT_NEAR(ref.contactForce()[0], 750.0, 1e-10);
    // Each side is pulled with 2000 N and pushed back with 750 N, and 1250 / 1e4 = 0.125: the two
    // sides meet halfway across the gap of 0.25. The unknowns of part 1 start at index 4.
    EXPECT_NEAR(ref.displacement()[0], -0.125, 1e-14);
    EXPECT_NEAR(ref.displacement()[4], 0.125, 1e-14);
    // The other nodes carry no load and are not coupled to the first, so their gaps stay exactly
    // as they were.
    for (int k = 1; k < 4; ++k) {
        EXPECT_EQ(ref.gap()[size_t(k)], 0.25);
        EXPECT_EQ(ref.contactForce()[size_t(k)], 0.0);
    }
    EXPECT_TRUE(readAll(dir + "/proj_initgap0.dat").contains("1  100001  0.25\r\n"));
    int nodes = 0, dof = 0;
    const std::vector<double> k = readStiffness(dir + "/K_Plate0_net0.bnr", &nodes, &dof);
    ASSERT_EQ(nodes, 4);
    // Only the diagonal is filled. Each node is a spring of its own, which is what allows the
    // arithmetic above to look at one node alone.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(k[size_t(i * 4 + j)], i == j ? 1e4 : 0.0);
}

TEST(ProjGen, BrokenVariantsSpoilExactlyOneFile)
{
    std::unique_ptr<kyGenProject> proj;
    const QString dir = makeProject("broken", {"--fixed=0"}, &proj);
    QString error;
    ASSERT_TRUE(kyGenBroken::writeVariants(*proj, dir, "all", &error)) << error.toStdString();
    // What a variant is compared with. The broken folder itself, the reference and the gap clouds
    // are taken out, as a variant is not expected to repeat them.
    auto good = folderBytes(dir);
    for (auto it = good.begin(); it != good.end();)
        it = (it->first.startsWith("broken/") || it->first.startsWith("reference/") || it->first.startsWith("gapcloud/"))
                 ? good.erase(it)
                 : std::next(it);
    const QStringList table = lines(readAll(dir + "/broken/EXPECTED.txt"));
    // One heading line, then a line per variant.
    ASSERT_EQ(table.size(), kyGenBroken::names().size() + 1);
    const QSet<int> codes{1, 3, 4, 9, 10, 16};
    for (const QString& name : kyGenBroken::names()) {
        EXPECT_TRUE(codes.contains(kyGenBroken::expectedCode(name))) << name.toStdString();
        const QString spoiled = kyGenBroken::spoiledFile(*proj, name);
        const auto variant = folderBytes(dir + "/broken/" + name);
        for (const auto& e : good) {
            if (e.first == spoiled) {
                // A variant whose name ends in "-missing" leaves its file out; the others keep the
                // file but change its content. Every other file must be an exact copy, so a reader
                // that fails can only have failed on the spoiled one.
                if (name.endsWith("-missing")) {
                    EXPECT_EQ(variant.count(e.first), 0u) << name.toStdString();
                } else {
                    EXPECT_FALSE(variant.at(e.first) == e.second) << name.toStdString();
                }
            } else {
                ASSERT_EQ(variant.count(e.first), 1u) << name.toStdString() << " " << e.first.toStdString();
                EXPECT_TRUE(variant.at(e.first) == e.second) << name.toStdString() << " " << e.first.toStdString();
            }
        }
    }
    // Spot checks of the faults themselves.
    const QByteArray cut = readAll(dir + "/broken/stl-truncated/plate1.stl");
    // The header and count have to survive the cut, otherwise the remainder taken below would say
    // nothing about the facets.
    ASSERT_GT(cut.size(), 84);
    EXPECT_NE((cut.size() - 84) % 50, 0) << "no facet count fits the size";
    kyStlMesh mesh;
    EXPECT_EQ(mesh.read(dir + "/broken/stl-truncated/plate1.stl"), 4);
    EXPECT_TRUE(readAll(dir + "/broken/project-empty/proj.kvr").isEmpty());
    // Seven numbers, where a data line of this file has five.
    EXPECT_TRUE(readAll(dir + "/broken/fastmap-bad-line/proj_fastmap.dat").contains("0  1  2  3  4  5  6\r\n"));
    EXPECT_FALSE(QFile::exists(dir + "/broken/stiffness-missing/K_Plate1_net0.bnr"));
    // A project of two parts needs two such entries, so one is too few.
    EXPECT_TRUE(tokens(readAll(dir + "/broken/project-few-matrices/proj.kvr")).filter("RigidityMatrix").size() == 1);
}

TEST(ProjGen, EveryVariantAtTheDefaultSize)
{
    const QStringList variants[] = {{"--nets=3"}, {"--plates=4", "--fixed=3"}, {"--3d", "--nets=2"},
                                    {"--nodes=20"}, {"--nodes=400", "--no-reference"}};
    for (const QStringList& args : variants) {
        std::unique_ptr<kyGenProject> proj;
        const QString dir = makeProject("variant", args, &proj);
        const QStringList files = proj->writtenFiles();
        for (const QString& f : files)
            EXPECT_TRUE(QFile::exists(dir + "/" + f)) << f.toStdString();
        EXPECT_TRUE(QFile::exists(dir + "/manifest.json"));
        // The reference files must be listed exactly when they were not switched off.
        EXPECT_EQ(files.contains("reference/ref_summary.txt"), !args.contains("--no-reference"));
    }
}

#ifdef KYLN_PROJGEN
// The program says how many files it wrote: as many as the folder holds,
// for each kind of project, the broken variants' copies included.
TEST(ProjGen, ProgramCountsTheFilesItWrote)
{
    const QStringList kinds[] = {{}, {"--3d", "--nets=2"}, {"--plates=4", "--fixed=3"}, {"--cfem"},
                                 {"--no-reference", "--gap-files=2"}, {"--broken=stl-missing"},
                                 {"--broken=all", "--cfem"}};
    int run = 0;
    for (const QStringList& kind : kinds) {
        SCOPED_TRACE(kind.join(' ').toStdString());
        // Each run gets a folder of its own; files left by an earlier kind of project would spoil
        // the count.
        const QString dir = kytest::freshDir(QStringLiteral("projgen-count-%1").arg(run++));
        QProcess p;
        // The small grid keeps the seven runs short; the folder comes last on the command line.
        p.start(QStringLiteral(KYLN_PROJGEN), QStringList{"--grid=4x3"} + kind + QStringList{dir});
        ASSERT_TRUE(p.waitForFinished(120000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        const QRegularExpressionMatch said = QRegularExpression(QStringLiteral(" (\\d+) files in ")).match(out);
        ASSERT_TRUE(said.hasMatch()) << out.toStdString();
        int files = 0;
        // Hidden files are counted too, unlike in folderBytes(), so that the number is really all
        // the folder holds.
        for (QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext(); it.next())
            ++files;
        EXPECT_EQ(said.captured(1).toInt(), files) << out.toStdString();
        // The first kind has no arguments, so the list must be found non-empty before first() is
        // called.
        if (!kind.isEmpty() && kind.first().startsWith(QLatin1String("--broken"))) {
            int broken = 0;
            for (QDirIterator it(dir + "/broken", QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
                 it.hasNext(); it.next())
                ++broken;
            EXPECT_TRUE(out.contains(QStringLiteral("(%1 of them in broken/)").arg(broken))) << out.toStdString();
        }
    }
}
#endif

TEST(ProjGen, BundledExampleIsCurrent)
{
    const QString example = kytest::sourceDir() + "/examples/lapjoint";
    if (!QDir(example).exists())
        GTEST_SKIP() << "no bundled example";
    const auto bundled = folderBytes(example);
    const auto fresh = folderBytes(makeProject("example", {"--gap-files=2"}));
    // Only the freshly made files are looked up, so the example folder may hold others besides.
    // The comparison is byte for byte: a checkout that changes the CR LF line ends would fail
    // here.
    for (const auto& e : fresh) {
        ASSERT_TRUE(bundled.count(e.first)) << e.first.toStdString();
        EXPECT_TRUE(bundled.at(e.first) == e.second) << e.first.toStdString()
                                                     << ": regenerate with kyln_projgen --gap-files=2 examples/lapjoint";
    }
}

TEST(ProjGen, TextStiffnessFilesHoldTheBinaryValues)
{
    std::unique_ptr<kyGenProject> bin, text;
    const QString binDir = makeProject("stiff-bin", {"--3d"}, &bin);
    const QString textDir = makeProject("stiff-text", {"--3d", "--text-matrices"}, &text);
    for (bool threeD : {false, true}) {
        int nodes = 0, dof = 0;
        const std::vector<double> k = readStiffness(binDir + "/" + bin->stiffnessFile(0, 1, threeD), &nodes, &dof);
        const QString name = text->stiffnessFile(0, 1, threeD);
        EXPECT_TRUE(name.endsWith(threeD ? "_3D.txt" : ".txt"));
        const QByteArray data = readAll(textDir + "/" + name);
        ASSERT_TRUE(crlfOnly(data));
        const QStringList ls = QString::fromLatin1(data).split("\r\n", Qt::SkipEmptyParts);
        ASSERT_EQ(ls[0], QStringLiteral("NumNodes = %1").arg(nodes));
        ASSERT_EQ(ls[1], QStringLiteral("numDOF = %1").arg(threeD ? 3 : 1));
        ASSERT_EQ(ls[2], "Matrix");
        ASSERT_EQ(ls.size(), 3 + int(k.size()));
        // One value per line after the three heading lines. The equality is exact, so the text
        // must have enough digits to give back the same double.
        for (size_t i = 0; i < k.size(); ++i)
            ASSERT_EQ(ls[int(i) + 3].toDouble(), k[i]) << i;
    }
    EXPECT_TRUE(tokens(readAll(textDir + "/proj.kvr")).contains("K_Plate0_net0.txt"));

    // 3-D gravity: three values per node, the normal one equal to the 2-D value.
    Bin g2{readAll(binDir + "/" + bin->gravityFile(0, 1, false))};
    Bin g3{readAll(binDir + "/" + bin->gravityFile(0, 1, true))};
    EXPECT_TRUE(bin->gravityFile(0, 1, true).contains("3D"));
    EXPECT_EQ(g3.str(), g2.str());
    const int n = g3.i32();
    ASSERT_EQ(n, g2.i32());
    g2.pos += 8;
    g3.pos += 8;
    for (int k = 0; k < n; ++k) {
        // A 2-D entry is the number of values, the node id and one value; a 3-D entry has three
        // values. The two files are read in step, each through its own reader, so they must list
        // the same nodes in the same order.
        EXPECT_EQ(g2.i32(), 1);
        EXPECT_EQ(g3.i32(), 3);
        EXPECT_EQ(g3.i32(), g2.i32());
        EXPECT_EQ(g3.f32(), g2.f32());
        EXPECT_EQ(g3.f32(), 0.0f);
        EXPECT_EQ(g3.f32(), 0.0f);
    }
    EXPECT_TRUE(g3.atEnd());
    const QStringList list = lines(readAll(binDir + "/" + bin->gravityListFile()));
    EXPECT_TRUE(list.contains("GravityMatrix =" + bin->gravityFile(0, 1, true)));
}

TEST(ProjGen, ProjectReaderTakesEveryVariantAndRefusesTheBrokenOnes)
{
    // What the reader should find. A value of -1 for fixed means that no part is fixed.
    struct Case { QStringList args; int parts, nets, fixed; bool threeD; };
    const Case cases[] = {{{}, 2, 1, -1, false},
                          {{"--plates=3", "--nets=2", "--3d", "--fixed=1"}, 3, 2, 1, true},
                          {{"--text-matrices", "--fixed=0"}, 2, 1, 0, false},
                          {{"--tiny"}, 2, 1, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        std::unique_ptr<kyGenProject> proj;
        const QString dir = makeProject("reader", c.args, &proj);
        // A new scene for each project, so nothing read before can fill a gap in what is read now.
        kyNetScene scene(nullptr);
        ASSERT_EQ(scene.readProjectFile(dir + "/proj.kvr"), 0);
        const kyProjectDescription& d = scene.project;
        const int free = c.parts - (c.fixed >= 0 ? 1 : 0);
        EXPECT_EQ(d.partCount, c.parts);
        EXPECT_EQ(d.subAreaCount, 1);
        EXPECT_EQ(d.netCount, c.nets);
        // Entries of the fixed part do not count as matrix files, so only the free parts appear:
        // with 3 parts, part 1 fixed and 2 nets there are 2 * 2 = 4.
        EXPECT_EQ(d.rigidityMatrixFiles.size(), free * c.nets);
        EXPECT_EQ(d.rigidityMatrix3dFiles.size(), c.threeD ? free * c.nets : 0);
        EXPECT_EQ(d.netFlexFiles.size(), free * c.nets);
        EXPECT_EQ(d.gravityMatrixFiles.size(), free * c.nets);
        EXPECT_EQ(d.monitorMatrixFiles.size(), c.nets);
        EXPECT_EQ(scene.netPlainMatrixCounts, QVector<int>(c.nets, free));
        EXPECT_EQ(scene.fixedParts, c.fixed >= 0 ? QVector<int>{c.fixed} : QVector<int>{});
        EXPECT_EQ(scene.partsOfSubArea(0).size(), c.parts);
        QStringList named = d.rigidityMatrixFiles + d.rigidityMatrix3dFiles + d.netFlexFiles + d.gravityMatrixFiles +
                            d.monitorMatrixFiles + d.netStructureFiles + d.initialGapFiles;
        named << d.fasteningMapFile << d.fixtureInstalledFile << d.fastenerHoleLinksFile << d.initGapStencilFile
              << d.operationStagesFile << d.coordinateGridFile;
        for (int p = 0; p < d.partCount; ++p)
            named << d.partFiles[p];
        // Asked without the folder in front: the reader must already have turned the names in the
        // project file into full paths.
        for (const QString& f : named)
            EXPECT_TRUE(QFile::exists(f)) << f.toStdString();
        EXPECT_FLOAT_EQ(scene.quadTolerance.x, 10.0f);
    }
    std::unique_ptr<kyGenProject> proj;
    const QString dir = makeProject("reader-broken", {}, &proj);
    QString error;
    ASSERT_TRUE(kyGenBroken::writeVariants(*proj, dir, "all", &error));
    for (const QString& name : kyGenBroken::names()) {
        // Only these variants spoil the project file itself. The faults of the others lie in files
        // this check does not read on its own, so they have no expected code here.
        if (!name.startsWith("project-"))
            continue;
        kyNetScene scene(nullptr);
        EXPECT_EQ(scene.readProjectFile(dir + "/broken/" + name + "/proj.kvr"), kyGenBroken::expectedCode(name))
            << name.toStdString();
    }
}
