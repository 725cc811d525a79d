/*
 * Builds the input set of a synthetic contact problem, a stack of flat plates on a shared contact
 * grid, and writes it out as mutually consistent files. build() comes first: it creates the plate
 * model (except for the tiny variant), then draws the gap fields and places holes and fasteners
 * from the seed and options. write() then calls one writer per file kind, each of which reads that
 * shared state and hands its output to save(), which records the file name. Nodes are addressed
 * throughout by their index in the full contact grid, and netGrid() maps the positions of a
 * coarser net to those indices, so node ids, gaps, matrices and loads refer to the same points.
 * The manifest goes last because it lists the recorded names.
 */
#include "kyGenProject.h"

#include "kyGenOutput.h"
#include "kyGenPlateModel.h"
#include "kyGenRandom.h"
#include "kyGenReference.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace {
const double kYoung = kyGenProject::youngModulus;
const double kPoisson = kyGenProject::poissonRatio;
const double kWeightDensity = kyGenProject::weightDensity;
const double kTinyStiffness = 1.0e4;          // N/mm, diagonal stiffness of the tiny variant
const double kPi = 3.14159265358979323846;

std::string s(const QString& q) { return q.toStdString(); }
using G = kyGenOutput;
} // namespace

// The options are copied, so forcing the spacing to 10 for the tiny variant leaves the caller's
// object alone. The coordinates and the tiny variant's gravity loads depend on this value.
kyGenProject::kyGenProject(const kyGenOptions& options) : opt(options)
{
    if (opt.tiny)
        opt.spacing = 10.0;
}

kyGenProject::~kyGenProject() = default;

QString kyGenProject::partName(int part) const { return QStringLiteral("Plate%1").arg(part); }

// Ids start at 1 and carry the part in the hundred-thousands: part 2, grid 7 gives 200008. They
// stay unique only while a plate has at most 100000 contact nodes. The grid index is that of the
// full contact grid, so a node keeps its id in every net.
int kyGenProject::nodeId(int part, int grid) const { return part * 100000 + grid + 1; }

// Grid indices run row by row along x. With nx = 5 and spacing 10, grid 7 is column 2 of row 1, at
// (20, 10).
double kyGenProject::nodeX(int grid) const { return (grid % opt.nx) * opt.spacing; }

double kyGenProject::nodeY(int grid) const { return (grid / opt.nx) * opt.spacing; }

double kyGenProject::nodeZ(int part) const
{
    // Part 0 carries its nodes on its top face (z = 0); every other part on its
    // bottom face, where it meets the part below.
    double z = 0.0;
    // The sum starts at part 1 because part 0 lies wholly below z = 0. Parts 0 and 1 therefore
    // both have their nodes at z = 0, and part 3 sits at the thickness of part 1 plus that of part
    // 2. Initial gaps are not added to z; they are passed on in files of their own.
    for (int p = 1; p < part; ++p)
        z += opt.thicknessOf(p);
    return z;
}

// Parts above the first are lifted from their node plane by half their thickness, while part 0
// stays on its node plane. With all thicknesses 2, parts 0, 1 and 2 give 0, 1 and 3.
double kyGenProject::cfemShellZ(int part) const
{
    return part == 0 ? nodeZ(0) : nodeZ(part) + 0.5 * opt.thicknessOf(part);
}

QString kyGenProject::stlFile(int part) const
{
    // Every mesh is binary with its contact face marked, unless part 0's is asked for as
    // text (the "_text." marker selects the ASCII reader, which has no marks).
    return part == 0 && opt.textMesh ? QStringLiteral("plate0_text.stl") : QStringLiteral("plate%1.stl").arg(part);
}

QString kyGenProject::structureFile(int net) const { return QStringLiteral("net%1.str").arg(net); }

QString kyGenProject::initialGapFile(int net) const
{
    return opt.base + QStringLiteral("_initgap%1.dat").arg(net);
}

// Net 0, part 1 gives K_Plate1_net0.bnr, and K_Plate1_net0_3D.bnr for three degrees of freedom.
// writeProject() and writeMatrices() both take the name from here, so a change reaches the
// reference and the file together.
QString kyGenProject::stiffnessFile(int net, int part, bool threeD) const
{
    return QStringLiteral("K_Plate%1_net%2%3.%4")
        .arg(part)
        .arg(net)
        .arg(threeD ? "_3D" : "")
        .arg(opt.textMatrices ? "txt" : "bnr");
}

QString kyGenProject::flexibilityFile(int net, int part) const
{
    return QStringLiteral("C_Plate%1_net%2.flx").arg(part).arg(net);
}

QString kyGenProject::gravityFile(int net, int part, bool threeD) const
{
    return QStringLiteral("GravMatrPlate%1_%2%3.bnr").arg(part).arg(threeD ? "3D_" : "").arg(net);
}

QString kyGenProject::monitorFile(int net) const { return QStringLiteral("monitor%1.dat").arg(net); }

// Picks the grid lines that a net keeps along one direction: each net doubles the stride of the
// one before, and net 0 keeps them all. The count must be at least 1, as the last element is read
// without a check.
static std::vector<int> netIndices(int count, int net)
{
    std::vector<int> out;
    const int stride = 1 << net;
    for (int i = 0; i < count; i += stride)
        out.push_back(i);
    // The last line is kept even when the stride misses it, so every net reaches the full extent
    // of the contact grid. For count 6 and net 1 the result is 0, 2, 4, 5, whose final step is
    // shorter than the others.
    if (out.back() != count - 1)
        out.push_back(count - 1);
    return out;
}

// Returns full-grid indices in row-major net order; for a 5 x 3 grid, net 1 gives 0, 2, 4, 10, 12,
// 14. The position in this list is the row and column number in the condensed matrices and load
// vectors, so the writers must all walk it in the same order.
std::vector<int> kyGenProject::netGrid(int net) const
{
    const std::vector<int> cols = netIndices(opt.nx, net), rows = netIndices(opt.ny, net);
    std::vector<int> out;
    for (int j : rows)
        for (int i : cols)
            out.push_back(j * opt.nx + i);
    return out;
}

int kyGenProject::netCols(int net) const { return int(netIndices(opt.nx, net).size()); }
int kyGenProject::netRows(int net) const { return int(netIndices(opt.ny, net).size()); }

// Pair q lies between parts q and q + 1. The grid argument is a full-grid index, not a position in
// a net, and the fields exist only after build().
float kyGenProject::initialGap(int pair, int grid) const { return gaps[size_t(pair)][size_t(grid)]; }

// Bending stiffness per unit width of a thin plate. It grows with the cube of the thickness, so
// doubling the thickness multiplies it by 8.
double kyGenProject::flexuralRigidity(int part) const
{
    const double t = opt.thicknessOf(part);
    return kYoung * t * t * t / (12.0 * (1.0 - kPoisson * kPoisson));
}

bool kyGenProject::wantsReference() const
{
    // A non-negative option decides outright, and only 1 means yes. A negative one leaves it to
    // the problem size: 400 nodes with 2 free parts make 800 unknowns and are solved, with 3 they
    // make 1200 and are not. The product is taken in 64 bits so that a large grid cannot overflow
    // it.
    if (opt.reference >= 0)
        return opt.reference == 1;
    return int64_t(nodesPerPart()) * freeParts() <= 1000;
}

// Prepares what write() reads. On failure the reason goes to error, which must not be null, and
// none of the geometry has been made yet.
bool kyGenProject::build(QString* error)
{
    // The 3-D stiffness is written dense with 3 n rows and columns, so its size grows with the
    // square of the node count: 2500 nodes already give 7500 x 7500, or 56.25 million values per
    // part.
    if (opt.threeD && nodesPerPart() > 2500) {
        *error = QStringLiteral("3-D data is limited to 2500 contact nodes per plate");
        return false;
    }
    // The tiny variant has no plate model, so code that dereferences plate has to be on a path
    // that excludes opt.tiny. Otherwise refinement is 2 up to 1500 nodes per plate and 1 beyond
    // that, unless the option gives a positive value.
    if (!opt.tiny) {
        const int refine = opt.refine > 0 ? opt.refine : (nodesPerPart() <= 1500 ? 2 : 1);
        plate.reset(new kyGenPlateModel(opt.nx, opt.ny, opt.spacing, refine, opt.margin));
    }
    makeGapFields();
    makeHoles();
    return true;
}

void kyGenProject::makeGapFields()
{
    // One generator feeds all the fields in sequence: the pairs first, then the gap files. Adding,
    // removing or reordering a draw changes every field after it for the same seed.
    kyGenRandom rnd(opt.seed);
    const int n = nodesPerPart();
    // The node span serves as a divisor below; taking at least one interval keeps it non-zero for
    // a grid with a single row or column.
    const double lx = std::max(1, opt.nx - 1) * opt.spacing;
    const double ly = std::max(1, opt.ny - 1) * opt.spacing;
    // Fills one value per contact node with six cosine waves added either to a constant mean or,
    // when base is given, to that field; the mean is then ignored. Each call uses 24 random draws,
    // four per wave.
    auto field = [&](double mean, double amplitude, std::vector<float>& out, const std::vector<float>* base) {
        // Wave numbers are real (0.25 .. 2.25 waves over the node span), not whole: a
        // whole number of waves would give opposite edges, and so all four corners, the
        // same values, and a field mirrored at the middle would pass for the original.
        struct Mode { double kx, ky; double a, phi; };
        std::vector<Mode> modes;
        for (int m = 0; m < 6; ++m) {
            Mode md;
            md.kx = 0.25 + 2.0 * rnd.uniform();
            md.ky = 0.25 + 2.0 * rnd.uniform();
            md.a = amplitude * rnd.uniform();
            md.phi = 2.0 * kPi * rnd.uniform();
            modes.push_back(md);
        }
        out.assign(size_t(n), 0.0f);
        for (int g = 0; g < n; ++g) {
            double v = base ? (*base)[size_t(g)] : mean;
            for (const Mode& md : modes)
                v += md.a * std::cos(2.0 * kPi * (md.kx * nodeX(g) / lx + md.ky * nodeY(g) / ly) + md.phi);
            // Six waves of up to 0.05 can together reach 0.3, more than the largest mean of 0.25,
            // so the sum may go negative and is cut off at zero. Rounding is to four decimals, for
            // example 0.123456 becomes 0.1235.
            v = std::max(0.0, std::round(v * 1e4) / 1e4);
            out[size_t(g)] = float(v);
        }
    };
    gaps.assign(size_t(opt.plates - 1), {});
    for (int q = 0; q + 1 < opt.plates; ++q) {
        // The tiny variant has the same gap at all nodes and takes no random draws here. The value
        // 0.25 is exact in a float.
        if (opt.tiny) {
            gaps[size_t(q)].assign(size_t(n), 0.25f);
            continue;
        }
        const double mean = 0.15 + 0.1 * rnd.uniform();
        field(mean, 0.05, gaps[size_t(q)], nullptr);
    }
    // Indexed by gap file, then pair, then full-grid node. Each file varies the nominal gaps by
    // waves of amplitude up to 0.02, so the nominal fields must be complete before this loop.
    cloud.assign(size_t(opt.gapFiles), {});
    for (int f = 0; f < opt.gapFiles; ++f) {
        cloud[size_t(f)].resize(size_t(opt.plates - 1));
        for (int q = 0; q + 1 < opt.plates; ++q)
            field(0.0, 0.02, cloud[size_t(f)][size_t(q)], &gaps[size_t(q)]);
    }
}

void kyGenProject::makeHoles()
{
    // Cleared first so that a second build() does not append to the earlier lists.
    holeList.clear();
    fastenerList.clear();
    if (opt.tiny) {
        kyGenHole h;
        h.node = 0;
        h.size = 4.8;
        holeList.push_back(h);
        kyGenFastener f;
        f.hole = 0;
        f.name = QStringLiteral("PG-48-20-");
        f.force = 200.0;
        f.diameter = 4.8;
        fastenerList.push_back(f);
        return;
    }
    // Row B: holes of 3.2 at cell centres; row A: holes of 4.8 at contact nodes. The
    // list is in ascending diameter, the order the diameter groups are built in.
    const int jb = std::min(opt.ny - 2, (2 * (opt.ny - 1)) / 3);
    // Every second cell of the row gets a hole midway between columns i and i + 1, and the loop
    // bound ensures that column i + 1 exists. With nx = 6 the holes are at 0.5, 2.5 and 4.5
    // spacings.
    for (int i = 0; i + 1 < opt.nx; i += 2) {
        kyGenHole h;
        h.atNode = false;
        h.cellI = i;
        h.cellJ = jb;
        h.x = (i + 0.5) * opt.spacing;
        h.y = (jb + 0.5) * opt.spacing;
        h.size = 3.2;
        holeList.push_back(h);
    }
    const int ja = opt.ny / 3;
    // On grids wider than two columns the first and last columns stay free of holes: nx = 6 gives
    // columns 1 and 3, since 5 is the last column and ends the loop. On narrower grids column 0 is
    // used.
    for (int i = (opt.nx > 2 ? 1 : 0); i < opt.nx; i += 2) {
        if (opt.nx > 2 && i == opt.nx - 1)
            break;
        kyGenHole h;
        h.node = ja * opt.nx + i;
        h.x = nodeX(h.node);
        h.y = nodeY(h.node);
        h.size = 4.8;
        holeList.push_back(h);
    }
    // Every second hole is fastened, counted through the combined list and not per row. With nx =
    // 6 there are three holes of 3.2 and two of 4.8, and holes 0, 2 and 4 get fasteners. The
    // stored hole number is the list position, so the list must not be reordered afterwards.
    for (size_t k = 0; k < holeList.size(); k += 2) {
        kyGenFastener f;
        f.hole = int(k);
        f.diameter = holeList[k].size;
        f.name = f.diameter > 4 ? QStringLiteral("PG-48-25-") : QStringLiteral("PG-32-15-");
        f.force = f.diameter > 4 ? 250.0 : 150.0;
        fastenerList.push_back(f);
    }
}

// Spreads a hole over contact nodes with weights that sum to 1. A hole at a node belongs to it
// alone, while one at a cell centre is shared equally by the four corners.
std::vector<std::pair<int, double>> kyGenProject::holeShares(int hole) const
{
    const kyGenHole& h = holeList[size_t(hole)];
    if (h.atNode)
        return {{h.node, 1.0}};
    // The corners are listed going round the cell: with nx = 5, cell (2, 1) gives nodes 7, 8, 13,
    // 12. The cell must have a column to its right and a row above it.
    const int g = h.cellJ * opt.nx + h.cellI;
    return {{g, 0.25}, {g + 1, 0.25}, {g + opt.nx + 1, 0.25}, {g + opt.nx, 0.25}};
}

// Gives the dense stiffness and flexibility of one part on one net in row-major order, in
// netGrid() order. The plate model solves for unit rigidity, so the stiffness is multiplied by the
// real rigidity and the flexibility divided by it. Either output may be null. False means that a
// condensation failed.
bool kyGenProject::blockMatrices(int net, int part, bool membrane, std::vector<double>* stiffness,
                                 std::vector<double>* flexibility) const
{
    const std::vector<int> grid = netGrid(net);
    const size_t n = grid.size();
    const double scale = membrane ? kYoung * opt.thicknessOf(part) : flexuralRigidity(part);
    // In the tiny variant the nodes are uncoupled: a diagonal of 1e4 for stiffness and its inverse
    // 1e-4 for flexibility, whatever the part and whether bending or membrane is asked for.
    if (opt.tiny) {
        if (stiffness) {
            stiffness->assign(n * n, 0.0);
            for (size_t i = 0; i < n; ++i)
                (*stiffness)[i * n + i] = kTinyStiffness;
        }
        if (flexibility) {
            flexibility->assign(n * n, 0.0);
            for (size_t i = 0; i < n; ++i)
                (*flexibility)[i * n + i] = 1.0 / kTinyStiffness;
        }
        return true;
    }
    if (!plate->condense(grid, membrane, stiffness, flexibility))
        return false;
    if (stiffness)
        for (double& v : *stiffness)
            v *= scale;
    // A free part is handed to makeFreeBlock() with its stiffness already scaled, and returns
    // before the division at the end, which is for the other parts only.
    if (isFreePart(part)) {
        // makeFreeBlock() works from a stiffness, so when the caller wants only the flexibility a
        // temporary one is condensed and scaled here. This costs a second condensation.
        if (flexibility && !stiffness) {
            std::vector<double> k;
            if (!plate->condense(grid, membrane, &k, nullptr))
                return false;
            for (double& v : k)
                v *= scale;
            makeFreeBlock(net, &k, flexibility);
        } else {
            makeFreeBlock(net, stiffness, flexibility);
        }
        return true;
    }
    if (flexibility)
        for (double& v : *flexibility)
            v /= scale;
    return true;
}

// Returns one load per net node, in netGrid() order. Stiffness grows with the rigidity and
// deflection shrinks with it, so the rigidity cancels in their product and the unit-rigidity
// results can be used directly.
std::vector<double> kyGenProject::gravityLoads(int net, int part) const
{
    const std::vector<int> grid = netGrid(net);
    // Weight per unit area of the plate, which acts as a uniform pressure.
    const double pressure = kWeightDensity * opt.thicknessOf(part);
    std::vector<double> out(grid.size(), 0.0);
    if (opt.tiny) {
        // Each node takes a full spacing-by-spacing area, 100 at the tiny variant's spacing of 10,
        // with no reduction at edges or corners.
        for (double& v : out)
            v = pressure * opt.spacing * opt.spacing;
        return out;
    }
    // Static condensation of the plate's own weight: the load on the contact nodes
    // that gives the same contact-node deflection as the uniform pressure.
    std::vector<double> k;
    plate->condense(grid, false, &k, nullptr);
    const std::vector<double> w = plate->uniformPressureDeflection(grid);
    const size_t n = grid.size();
    for (size_t i = 0; i < n; ++i) {
        double sum = 0.0;
        for (size_t j = 0; j < n; ++j)
            sum += k[i * n + j] * w[j];
        out[i] = pressure * sum;
    }
    return out;
}

// A name is recorded only after its file was saved, so the manifest lists files that were written,
// in that order. The name is relative to the folder and may include a subfolder, as the gap
// cloud's does.
bool kyGenProject::save(const QString& dir, const QString& name, const kyGenOutput& out, QString* error)
{
    if (!out.save(dir + "/" + name, error))
        return false;
    written << name;
    return true;
}

// Requires a successful build(). It stops at the first failure and leaves the files already
// written in place, without a new manifest.
bool kyGenProject::write(const QString& dir, QString* error)
{
    // Forgets the names of an earlier run, which would otherwise appear again in this run's
    // manifest.
    written.clear();
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("Cannot create folder %1").arg(dir);
        return false;
    }
    if (!writeProject(dir, error))
        return false;
    for (int p = 0; p < opt.plates; ++p)
        if (!writeStl(dir, p, error))
            return false;
    for (int k = 0; k < opt.nets; ++k)
        if (!writeStructure(dir, k, error) || !writeInitialGap(dir, k, error) || !writeMatrices(dir, k, error) ||
            !writeMonitor(dir, k, error))
            return false;
    if (!writeHoles(dir, error) || !writeLibrary(dir, error) || !writeInstalled(dir, error) ||
        !writeLinks(dir, error) || !writeStages(dir, error) || !writeGrid(dir, error) ||
        !writeStencils(dir, error) || !writeSlv(dir, error) || !writeGravityList(dir, error) ||
        !writeGapCloud(dir, error))
        return false;
    if (opt.stencilField && !writeStencilFields(dir, error))
        return false;
    if (opt.cfem && !writeCfem(dir, error))
        return false;
    if (wantsReference()) {
        kyGenReference ref(*this);
        if (!ref.solve(error) || !ref.write(dir, error))
            return false;
        // The reference writes its files itself and not through save(), so their names are added
        // here.
        written << ref.writtenFiles();
    }
    // Must stay the last step: a file saved after it would be missing from the list.
    return writeManifest(dir, error);
}

bool kyGenProject::writeProject(const QString& dir, QString* error)
{
    G o;
    o.line("NumParts = " + G::integer(opt.plates) + ", 5550000");
    // The Free and Rigid marks have to agree with the marks that writeMatrices() puts into the
    // same part's one-component stiffness file.
    for (int p = 0; p < opt.plates; ++p)
        o.line(s(partName(p)) + " " + s(stlFile(p)) + (isFreePart(p) ? " Free" : isRigidPart(p) ? " Rigid" : ""));
    o.line();
    o.line("AssemblyNumber = 0");
    o.line("SubAreaNumber = 1");
    o.line("Stack0");
    o.line("NumPartsInSubArea = " + G::integer(opt.plates));
    std::string members;
    for (int p = 0; p < opt.plates; ++p)
        members += s(partName(p)) + ", ";
    o.line(members);
    o.line("DispCalc = Absolute");
    o.line("NetNumber = " + G::integer(opt.nets));
    // With 3-D data each part has two stiffness entries, the one-component set followed by the
    // three-component set, so the announced number of matrices doubles.
    const int dims = opt.threeD ? 2 : 1;
    for (int k = 0; k < opt.nets; ++k) {
        o.line("CalcNetStructure = " + s(structureFile(k)));
        o.line("NumMatrices = " + G::integer(opt.plates * dims));
        // The numbering runs on through both sets. With three plates, part 1 fixed and 3-D data,
        // parts 0 and 2 get 1 and 2, the fixed part gets 3, and the 3-D set gets 4, 5 and 6, which
        // matches NumMatrices = 6. The fixed part is named by a keyword instead of a file because
        // no matrix is written for it.
        int key = 1;
        for (int d = 0; d < dims; ++d) {
            for (int p = 0; p < opt.plates; ++p)
                if (!isFixed(p))
                    o.line("RigidityMatrix" + G::integer(key++) + " = " + s(stiffnessFile(k, p, d == 1)));
            if (opt.fixedPart >= 0)
                o.line("RigidityMatrix" + G::integer(key++) + " = FixedPart" + s(partName(opt.fixedPart)) +
                       (d == 1 ? "_3D" : ""));
        }
        // Flexibilities are counted from 1 again and skip the fixed part, for which
        // writeMatrices() produces none.
        key = 1;
        for (int p = 0; p < opt.plates; ++p)
            if (!isFixed(p))
                o.line("NetFlex" + G::integer(key++) + " = " + s(flexibilityFile(k, p)));
        o.line("InitialGap = " + s(initialGapFile(k)));
        o.line("MonitorMatrix1 = " + s(monitorFile(k)));
        // One gravity file per free part, matched to its part by the name it carries
        // ("GravMatrPlate<p>_..."), not by its position: a fixed part has none, and the
        // parts after it keep their own.
        key = 1;
        for (int p = 0; p < opt.plates; ++p)
            if (!isFixed(p))
                o.line("GravityMatrix" + G::integer(key++) + " = " + s(gravityFile(k, p, false)));
    }
    o.line("FasteningMap = " + s(fasteningMapFile()));
    o.line("FixtureInstalled = " + s(installedFile()));
    o.line("FastenerHoleLinks = " + s(linksFile()));
    o.line("InitGapStencil = " + s(stencilFile()));
    o.line("OperationStages = " + s(stagesFile()));
    o.line("CoordinateGrid = " + s(gridFile()));
    o.line("QuadTolerance = 10 10 1");
    return save(dir, projectFile(), o, error);
}

bool kyGenProject::writeStl(const QString& dir, int part, QString* error)
{
    // The mesh reaches as far beyond the contact nodes as the finite-difference plate does, so
    // both describe the same plate. The tiny variant has no plate model and takes half a spacing.
    const double margin = opt.tiny ? 0.5 * opt.spacing : plate->edgeOffset();
    const double x0 = -margin, y0 = -margin;
    const double x1 = (opt.nx - 1) * opt.spacing + margin, y1 = (opt.ny - 1) * opt.spacing + margin;
    const double t = opt.thicknessOf(part);
    // Part 0 extends downwards from its node plane at z = 0, the others upwards from theirs. The
    // contact face is therefore the top of part 0 and the bottom of the rest.
    const double zb = part == 0 ? -t : nodeZ(part), zt = zb + t;
    const bool contactOnTop = part == 0;
    struct Tri { double n[3]; double v[3][3]; uint16_t attr; };
    std::vector<Tri> tris;
    // Splits a quadrangle along the diagonal a-c into two triangles. The corners must run
    // counter-clockwise as seen from the side the normal points to, or the winding will contradict
    // the stored normal.
    auto quad = [&](const double a[3], const double b[3], const double c[3], const double d[3], double nx_,
                    double ny_, double nz_, uint16_t attr) {
        Tri t1{{nx_, ny_, nz_}, {{a[0], a[1], a[2]}, {b[0], b[1], b[2]}, {c[0], c[1], c[2]}}, attr};
        Tri t2{{nx_, ny_, nz_}, {{a[0], a[1], a[2]}, {c[0], c[1], c[2]}, {d[0], d[1], d[2]}}, attr};
        tris.push_back(t1);
        tris.push_back(t2);
    };
    // Contact face, one quadrangle per cell of the contact grid continued to the edges.
    const int cellsX = opt.tiny ? 1 : opt.nx - 1 + 2 * opt.margin;
    const int cellsY = opt.tiny ? 1 : opt.ny - 1 + 2 * opt.margin;
    // With the cell counts above, a cell is as wide as the contact spacing and the contact nodes
    // fall on mesh vertices. For nx = 5, margin 2 and spacing 10, x runs from -20 to 60 in 8 cells
    // of 10.
    const double dx = (x1 - x0) / cellsX, dy = (y1 - y0) / cellsY;
    const double zc = contactOnTop ? zt : zb;
    for (int j = 0; j < cellsY; ++j)
        for (int i = 0; i < cellsX; ++i) {
            const double xa = x0 + i * dx, xb = x0 + (i + 1) * dx, ya = y0 + j * dy, yb = y0 + (j + 1) * dy;
            const double a[3] = {xa, ya, zc}, b[3] = {xb, ya, zc}, c[3] = {xb, yb, zc}, d[3] = {xa, yb, zc};
            // The face looks up on part 0 and down on the others, so the corner order is reversed
            // along with the normal. Attribute 1 marks these triangles as contact facets.
            if (contactOnTop)
                quad(a, b, c, d, 0, 0, 1, 1);
            else
                quad(a, d, c, b, 0, 0, -1, 1);
        }
    // The other five faces, two triangles each.
    const double zo = contactOnTop ? zb : zt;
    {
        // The face opposite the contact face has the opposite normal and winding, and attribute 0
        // like the four sides.
        const double a[3] = {x0, y0, zo}, b[3] = {x1, y0, zo}, c[3] = {x1, y1, zo}, d[3] = {x0, y1, zo};
        if (contactOnTop)
            quad(a, d, c, b, 0, 0, -1, 0);
        else
            quad(a, b, c, d, 0, 0, 1, 0);
    }
    {
        const double a[3] = {x0, y0, zb}, b[3] = {x1, y0, zb}, c[3] = {x1, y0, zt}, d[3] = {x0, y0, zt};
        quad(a, b, c, d, 0, -1, 0, 0);
    }
    {
        const double a[3] = {x1, y1, zb}, b[3] = {x0, y1, zb}, c[3] = {x0, y1, zt}, d[3] = {x1, y1, zt};
        quad(a, b, c, d, 0, 1, 0, 0);
    }
    {
        const double a[3] = {x0, y1, zb}, b[3] = {x0, y0, zb}, c[3] = {x0, y0, zt}, d[3] = {x0, y1, zt};
        quad(a, b, c, d, -1, 0, 0, 0);
    }
    {
        const double a[3] = {x1, y0, zb}, b[3] = {x1, y1, zb}, c[3] = {x1, y1, zt}, d[3] = {x1, y0, zt};
        quad(a, b, c, d, 1, 0, 0, 0);
    }
    G o;
    // The format is decided by the file name, the same marker the reader goes by, so name and
    // content cannot disagree.
    if (stlFile(part).contains("_text.")) {
        const std::string solid = "plate" + G::integer(part);
        o.line("solid " + solid);
        for (const Tri& t : tris) {
            o.line("  facet normal " + G::g6(t.n[0]) + " " + G::g6(t.n[1]) + " " + G::g6(t.n[2]));
            o.line("    outer loop");
            for (int k = 0; k < 3; ++k)
                o.line("      vertex " + G::g6(t.v[k][0]) + " " + G::g6(t.v[k][1]) + " " + G::g6(t.v[k][2]));
            o.line("    endloop");
            o.line("  endfacet");
        }
        o.line("endsolid " + solid);
    } else {
        // "STLE": the header of a mesh whose facets with attribute 1 are contact facets.
        QByteArray header("STLE binary mesh of a generated plate, contact facets attribute 1");
        // Binary STL has a header of exactly 80 bytes, then the triangle count, then 50 bytes per
        // triangle: twelve 4-byte floats and a 2-byte attribute. The header text must not grow
        // beyond 80 characters, since the padding length would turn negative.
        header.append(QByteArray(80 - header.size(), ' '));
        o.raw(header);
        o.i32(int32_t(tris.size()));
        for (const Tri& t : tris) {
            for (int k = 0; k < 3; ++k)
                o.f32(float(t.n[k]));
            for (int v = 0; v < 3; ++v)
                for (int k = 0; k < 3; ++k)
                    o.f32(float(t.v[v][k]));
            o.u16(t.attr);
        }
    }
    return save(dir, stlFile(part), o, error);
}

// Writes the node table and the quadrangle blocks of one net. Blocks refer to nodes by nodeId(),
// which keeps the same number in all nets.
bool kyGenProject::writeStructure(const QString& dir, int net, QString* error)
{
    const std::vector<int> grid = netGrid(net);
    const int cols = netCols(net), rows = netRows(net);
    G o;
    o.line("NumNodes = " + G::integer(int64_t(grid.size()) * opt.plates));
    o.line("NodeCoordinates");
    o.line(opt.threeD ? "Id X Y Z Nx Ny Nz 3D_flag" : "Id X Y Z Nx Ny Nz");
    // The stored normal is (0, 0, -1) for the nodes of every part, including part 0. The signs in
    // the monitor matrices and the 3-D gravity loads rely on it.
    for (int p = 0; p < opt.plates; ++p)
        for (int g : grid)
            o.line(G::integer(nodeId(p, g)) + " " + G::g6(nodeX(g)) + " " + G::g6(nodeY(g)) + " " +
                   G::g6(nodeZ(p)) + " 0 0 -1 0 0 " + G::integer(p) + (opt.threeD ? " 1" : ""));
    // Net 0 is split into 2 x 2 quadrangles sharing their edge nodes; coarser nets
    // have one quadrangle per part.
    std::vector<int> cs{0, cols - 1}, rs{0, rows - 1};
    // The split is at the middle grid line, which belongs to both neighbouring blocks. Six columns
    // give the limits 0, 2, 5, that is, blocks of 2 and 3 intervals. At least three lines each way
    // are needed for every block to have an interval.
    if (net == 0 && cols >= 3 && rows >= 3) {
        cs = {0, (cols - 1) / 2, cols - 1};
        rs = {0, (rows - 1) / 2, rows - 1};
    }
    const int qx = int(cs.size()) - 1, qy = int(rs.size()) - 1, perPart = qx * qy;
    std::string parts = G::integer(opt.plates);
    for (int p = 0; p < opt.plates; ++p)
        parts += ", " + G::integer(p);
    for (int p = 0; p < opt.plates; ++p)
        for (int b = 0; b < qy; ++b)
            for (int a = 0; a < qx; ++a) {
                // Block numbers start at 1 and run along x, then y, then through the parts. With 2
                // x 2 blocks per part, the second block of the first row of part 1 is 4 + 0 + 1 +
                // 1 = 6.
                auto id = [&](int pp, int aa, int bb) { return pp * perPart + bb * qx + aa + 1; };
                // The neighbours are given in the order lower y, higher x, higher y, lower x, next
                // part, previous part, with -1 where there is none. The links between parts work
                // because all parts are divided alike.
                const int links[6] = {b > 0 ? id(p, a, b - 1) : -1,
                                      a + 1 < qx ? id(p, a + 1, b) : -1,
                                      b + 1 < qy ? id(p, a, b + 1) : -1,
                                      a > 0 ? id(p, a - 1, b) : -1,
                                      p + 1 < opt.plates ? id(p + 1, a, b) : -1,
                                      p > 0 ? id(p - 1, a, b) : -1};
                o.line("QuadrangleId = " + G::integer(id(p, a, b)));
                o.line("QuadSet = 0");
                o.line("PartId = " + G::integer(p));
                o.line("isRight = 0");
                std::string l = "QuadLinks = ";
                for (int k = 0; k < 6; ++k)
                    l += (k ? ", " : "") + G::integer(links[k]);
                o.line(l);
                o.line("QuadParts = " + parts);
                // The divisions count intervals, so the block below lists one more node than that
                // in each direction; both loops include their upper limit.
                const int red = cs[size_t(a + 1)] - cs[size_t(a)], blue = rs[size_t(b + 1)] - rs[size_t(b)];
                o.line("RedDivision = " + G::integer(red));
                o.line("BlueDivision = " + G::integer(blue));
                for (int r = rs[size_t(b)]; r <= rs[size_t(b + 1)]; ++r) {
                    std::string row;
                    // r * cols + c is a position in the net, which grid turns into a full-grid
                    // index before the node id is formed. Skipping that step would give wrong ids
                    // on coarser nets.
                    for (int c = cs[size_t(a)]; c <= cs[size_t(a + 1)]; ++c)
                        row += (row.empty() ? "" : " ") + G::integer(nodeId(p, grid[size_t(r * cols + c)]));
                    o.line(row);
                }
            }
    return save(dir, structureFile(net), o, error);
}

bool kyGenProject::writeInitialGap(const QString& dir, int net, QString* error)
{
    const std::vector<int> grid = netGrid(net);
    G o;
    for (int q = 0; q + 1 < opt.plates; ++q) {
        o.line("SubAreaId = 0");
        o.line("PartId1 = " + G::integer(q));
        o.line("PartId2 = " + G::integer(q + 1));
        // Opposite nodes share their grid index, so each line joins two ids exactly 100000 apart:
        // grid 7 of pair 0 gives 8 and 100008. A coarser net samples the same field at fewer
        // nodes.
        for (int g : grid)
            o.line(G::integer(nodeId(q, g)) + "  " + G::integer(nodeId(q + 1, g)) + "  " +
                   G::g6(initialGap(q, g)));
        o.line();
    }
    return save(dir, initialGapFile(net), o, error);
}

// Writes stiffness, flexibility and gravity files for each part that is not fixed. The expensive
// condensation is done once per net and copied per part. The scaling repeats that of
// blockMatrices(), so the two must be kept in step.
bool kyGenProject::writeMatrices(const QString& dir, int net, QString* error)
{
    const std::vector<int> grid = netGrid(net);
    const int64_t n = int64_t(grid.size());
    std::vector<double> kb, cb, km;
    // Unit matrices once per net, scaled per part.
    auto unitScaled = [&](int part, bool membrane, std::vector<double>* k, std::vector<double>* c) {
        return blockMatrices(net, part, membrane, k, c);
    };
    std::vector<double> kUnit, cUnit, kmUnit, wUnit;
    const bool tiny = opt.tiny;
    if (!tiny) {
        if (!plate->condense(grid, false, &kUnit, &cUnit)) {
            *error = "plate factorisation failed";
            return false;
        }
        if (opt.threeD && !plate->condense(grid, true, &kmUnit, nullptr)) {
            *error = "membrane factorisation failed";
            return false;
        }
        wUnit = plate->uniformPressureDeflection(grid);
    }
    for (int p = 0; p < opt.plates; ++p) {
        if (isFixed(p))
            continue;
        // Bending stiffness is multiplied by d and flexibility divided by it; the membrane
        // stiffness is proportional to Young's modulus times thickness.
        const double d = flexuralRigidity(p), et = kYoung * opt.thicknessOf(p);
        if (tiny) {
            unitScaled(p, false, &kb, &cb);
            if (opt.threeD)
                unitScaled(p, true, &km, nullptr);
        } else {
            kb = kUnit;
            for (double& v : kb)
                v *= d;
            cb = cUnit;
            for (double& v : cb)
                v /= d;
            // Done after the scaling, because the block is made from the part's real stiffness,
            // and before the output and the 3-D matrix, both of which use the resulting kb.
            if (isFreePart(p))
                makeFreeBlock(net, &kb, &cb);
            if (opt.threeD) {
                km = kmUnit;
                for (double& v : km)
                    v *= et;
            }
        }
        G k;
        if (opt.textMatrices) {
            k.line("NumNodes = " + G::integer(n));
            k.line("numDOF = 1");
            k.line(isFreePart(p) ? "Matrix Free" : isRigidPart(p) ? "Matrix Rigid" : "Matrix");
            // The text form has one value per line, row by row, n * n lines in all.
            for (double v : kb)
                k.line(G::exact(v));
        } else {
            // Tag: 1 the freely moving part's block, 2 its rigid part's, 0 plain.
            k.i32(int32_t(n)).i32(1).f64s(kb.data(), n * n).i32(isFreePart(p) ? 1 : isRigidPart(p) ? 2 : 0);
        }
        if (!save(dir, stiffnessFile(net, p, false), k, error))
            return false;
        G c;
        // The flexibility has no header with the node count, just the n * n values followed by one
        // extra zero.
        c.f64s(cb.data(), n * n).f64(0.0);
        if (!save(dir, flexibilityFile(net, p), c, error))
            return false;
        if (opt.threeD) {
            // Per node: normal, tangent, normal x tangent.
            G k3;
            if (opt.textMatrices)
                k3.line("NumNodes = " + G::integer(n)).line("numDOF = 3").line("Matrix");
            else
                k3.i32(int32_t(n)).i32(3);
            std::vector<double> row(static_cast<size_t>(3 * n));
            // Each row of the 3-D matrix spreads a row of a one-component matrix over every third
            // column, so the three directions do not interact. With n = 2, the normal row of node
            // 1 is k10, 0, 0, k11, 0, 0.
            for (int64_t i = 0; i < n; ++i)
                for (int d3 = 0; d3 < 3; ++d3) {
                    std::fill(row.begin(), row.end(), 0.0);
                    // Bending resists motion along the normal; both in-plane directions use the
                    // same membrane stiffness.
                    const std::vector<double>& src = d3 == 0 ? kb : km;
                    for (int64_t j = 0; j < n; ++j)
                        row[size_t(3 * j + d3)] = src[size_t(i * n + j)];
                    if (opt.textMatrices) {
                        for (double v : row)
                            k3.line(G::exact(v));
                    } else {
                        k3.f64s(row.data(), 3 * n);
                    }
                }
            // The binary form ends with tag 0 even for a free or rigid part, as the text form says
            // plain "Matrix". Those marks appear in the one-component file only.
            if (!opt.textMatrices)
                k3.i32(0);
            if (!save(dir, stiffnessFile(net, p, true), k3, error))
                return false;
        }
        // Gravity: condensed own weight, value = load * (gravity direction . normal) = load.
        std::vector<double> loads;
        if (tiny) {
            loads = gravityLoads(net, p);
        } else {
            // The same product as in gravityLoads(), using the matrices at hand. It must take
            // kUnit and not kb, which has been scaled and, for a free part, passed through
            // makeFreeBlock().
            const double pressure = kWeightDensity * opt.thicknessOf(p);
            loads.assign(size_t(n), 0.0);
            for (int64_t i = 0; i < n; ++i) {
                double sum = 0.0;
                for (int64_t j = 0; j < n; ++j)
                    sum += kUnit[size_t(i * n + j)] * wUnit[size_t(j)];
                loads[size_t(i)] = pressure * sum;
            }
        }
        G gr;
        gr.str(partName(p).toLatin1()).i32(int32_t(n)).i32(0).i32(0);
        // Each record holds the number of values, the node number and the load. The stored number
        // is nodeId() plus one, so grid 0 of part 0 is written as 2.
        for (int64_t i = 0; i < n; ++i)
            gr.i32(1).i32(nodeId(p, grid[size_t(i)]) + 1).f32(float(loads[size_t(i)]));
        if (!save(dir, gravityFile(net, p, false), gr, error))
            return false;
        if (opt.threeD) {
            // Three values per node along (normal, tangent, normal x tangent): with the
            // normal (0, 0, -1) the tangent is (-1, 0, 0), so gravity acts on the first only.
            G g3;
            g3.str(partName(p).toLatin1()).i32(int32_t(n)).i32(0).i32(0);
            for (int64_t i = 0; i < n; ++i)
                g3.i32(3).i32(nodeId(p, grid[size_t(i)]) + 1).f32(float(loads[size_t(i)])).f32(0).f32(0);
            if (!save(dir, gravityFile(net, p, true), g3, error))
                return false;
        }
    }
    return true;
}

bool kyGenProject::writeMonitor(const QString& dir, int net, QString* error)
{
    const std::vector<int> grid = netGrid(net);
    int part = 0;
    // Monitor points need a part with unknowns: part 0, or part 1 when part 0 is the fixed one.
    while (isFixed(part))
        ++part;
    const int n = int(grid.size());
    // Two node points on the first free part: the middle node and the first node.
    const int picks[2] = {n / 2, 0};
    static const char* types[6] = {"MP_NODE", "MP_3D", "MP_2D", "MP_ROD", "MP_BAR", "MP_BEAM"};
    G o;
    o.line("CalcNetNumNodes = " + G::integer(n));
    o.line("numDOF = 1");
    // All six type sections are written, but the last five are declared empty.
    for (int t = 0; t < 6; ++t) {
        o.line(std::string("type = ") + types[t]);
        if (t != 0) {
            o.line("count = 0");
            continue;
        }
        o.line("count = 2");
        // Each point is followed by one row of 12 values per net node, n rows in all, with a
        // single non-zero entry in the row of the picked node.
        o.line("params = 12");
        for (int m = 0; m < 2; ++m) {
            // The picks are positions in the net and need the mapping to full-grid indices for
            // their coordinates. On a 5 x 5 net the first pick is position 12, the centre; with an
            // even number of rows it is not central, for example on 4 x 4 position 8 begins the
            // third row.
            const int g = grid[size_t(picks[m])];
            o.line("name = MP" + G::integer(m + 1));
            o.line("pos = " + G::vec(nodeX(g), nodeY(g), nodeZ(part)));
            o.line("part = " + G::integer(part));
            // Component 2 (translation along global z) = normal z * the node's value.
            for (int k = 0; k < n; ++k)
                o.line(k == picks[m] ? "0 0 -1 0 0 0 0 0 0 0 0 0" : "0 0 0 0 0 0 0 0 0 0 0 0");
        }
    }
    return save(dir, monitorFile(net), o, error);
}

bool kyGenProject::writeHoles(const QString& dir, QString* error)
{
    G o;
    o.line("HoleScale=1");
    o.line("FastScale=3");
    o.line("   X    Y    Z    HoleSize");
    // A hole goes through the whole stack, so the complete list is repeated for each part at the
    // height of that part's nodes.
    for (int p = 0; p < opt.plates; ++p) {
        o.line("  PivotSubAreaId = 0");
        o.line("  PivotPartId = " + G::integer(p));
        for (const kyGenHole& h : holeList)
            o.line("0  " + G::g6(h.x) + "  " + G::g6(h.y) + "  " + G::g6(nodeZ(p)) + "  " + G::g6(h.size));
        o.line();
    }
    return save(dir, fasteningMapFile(), o, error);
}

bool kyGenProject::writeLibrary(const QString& dir, QString* error)
{
    struct Proto { const char* type; const char* name; double force, pressure, thickness, length, diameter; bool color; };
    // The fastener names that makeHoles() and writeLinks() use have to be present here. The
    // announced number of fixtures is a literal, so it must be changed together with this table.
    static const Proto protos[5] = {
        {"FASTENER", "PG-32-15-", 150, 0.9, 300, 20, 3.2, true},
        {"FASTENER", "PG-48-25-", 250, 0.2, 700, 20, 4.8, true},
        {"FASTENER", "PG-48-20-", 200, 0.2, 700, 20, 4.8, true},
        {"RIVET", "PG-RIVET-32", 50, 0.2, 200, 10, 3.2, true},
        {"DRILL", "PG-DRILL", -25, 0.2, 400, 10, 1, false},
    };
    G o;
    o.line("numFixtures=5");
    for (const Proto& p : protos) {
        o.line(std::string("type=") + p.type);
        o.line(std::string("name=") + p.name);
        o.line("normal=0, 0, 1");
        o.line("pivotPosition=0, 0, 0");
        o.line("numParts=1");
        o.line("partIndex=0");
        o.line("posStart=0, 0, 0");
        o.line("posEnd=0, 0, 0");
        // The prototypes point along +z and so does a positive force. Installed fasteners have
        // both the normal and the force turned to -z.
        o.line("force=" + G::vec(0, 0, p.force));
        o.line("pressure=" + G::g6(p.pressure));
        o.line("thickness=" + G::g6(p.thickness));
        o.line("length=" + G::g6(p.length));
        o.line("diameter=" + G::g6(p.diameter));
        o.line("holeIndex=0");
        if (p.color)
            o.line("color=170, 170, 31");
    }
    return save(dir, QStringLiteral("fixlib.dat"), o, error);
}

void kyGenProject::fastenerTextBlock(kyGenOutput& o, const kyGenFastener& f) const
{
    const kyGenHole& h = holeList[size_t(f.hole)];
    o.line("type=FASTENER");
    o.line("name=" + s(f.name));
    o.line("normal=0, 0, -1");
    o.line("pivotPosition=" + G::vec(h.x, h.y, nodeZ(0)));
    o.line("numParts=" + G::integer(opt.plates));
    // Start and end coincide for each part, because the node planes are taken without the initial
    // gap or the plate thickness.
    for (int p = 0; p < opt.plates; ++p) {
        o.line("partIndex=" + G::integer(p));
        o.line("posStart=" + G::vec(h.x, h.y, nodeZ(p)));
        o.line("posEnd=" + G::vec(h.x, h.y, nodeZ(p)));
    }
    o.line("force=" + G::vec(0, 0, -f.force));
    // Pressure, thickness and length repeat the library entries for this diameter, and
    // writeStages() holds the same numbers in binary. A change to one has to be made in all three.
    o.line(f.diameter > 4 ? "pressure=0.2" : "pressure=0.9");
    o.line(f.diameter > 4 ? "thickness=700" : "thickness=300");
    o.line("length=20");
    o.line("diameter=" + G::g6(f.diameter));
    o.line("holeIndex=" + G::integer(f.hole));
    o.line("color=170, 170, 31");
}

bool kyGenProject::writeInstalled(const QString& dir, QString* error)
{
    G o;
    o.line("numFixtures=" + G::integer(int64_t(fastenerList.size())));
    for (const kyGenFastener& f : fastenerList)
        fastenerTextBlock(o, f);
    return save(dir, installedFile(), o, error);
}

// Links each hole diameter that occurs to one fastener name. Without holes the file states zero
// links and leaves out the heading.
bool kyGenProject::writeLinks(const QString& dir, QString* error)
{
    std::vector<std::pair<double, std::string>> links;
    bool has32 = false, has48 = false;
    for (const kyGenHole& h : holeList)
        (h.size > 4 ? has48 : has32) = true;
    if (has32)
        links.emplace_back(3.2, "PG-32-15-");
    // The tiny variant installs a different 4.8 fastener in makeHoles(), so the link has to name
    // that one.
    if (has48)
        links.emplace_back(4.8, opt.tiny ? "PG-48-20-" : "PG-48-25-");
    G o;
    o.line("numLinks=" + G::integer(int64_t(links.size())));
    if (!links.empty())
        o.line("Hole diameter  / Fastener name");
    for (const auto& l : links)
        o.line(G::g6(l.first) + "   " + l.second);
    return save(dir, linksFile(), o, error);
}

bool kyGenProject::writeStages(const QString& dir, QString* error)
{
    G o;
    o.i32(2);
    // Two stages are written: the first without fasteners, the second with all those installed.
    // Both list all parts.
    for (int st = 0; st < 2; ++st) {
        o.u8(st == 1 ? 1 : 0);
        o.str(st == 0 ? QByteArray("Stage 1") : QByteArray("Stage 2"));
        const std::vector<kyGenFastener> terms = st == 1 ? fastenerList : std::vector<kyGenFastener>();
        o.i32(int32_t(terms.size()));
        for (const kyGenFastener& f : terms) {
            const kyGenHole& h = holeList[size_t(f.hole)];
            o.i32(1); // fastener
            o.str(f.name.toLatin1());
            o.f32(0).f32(0).f32(-1);
            o.f32(float(h.x)).f32(float(h.y)).f32(float(nodeZ(0)));
            o.i32(0); // sub-area
            o.i32(opt.plates);
            for (int p = 0; p < opt.plates; ++p) {
                // The position is written twice, as start and end, like the posStart and posEnd
                // lines of fastenerTextBlock().
                o.i32(p);
                o.f32(float(h.x)).f32(float(h.y)).f32(float(nodeZ(p)));
                o.f32(float(h.x)).f32(float(h.y)).f32(float(nodeZ(p)));
            }
            o.f32(0).f32(0).f32(float(-f.force));
            o.f32(f.diameter > 4 ? 0.2f : 0.9f); // pressure
            o.f32(20.0f);                          // length
            o.f32(f.diameter > 4 ? 700.0f : 300.0f); // thickness
            o.f32(float(f.diameter));
            o.i32(f.hole);
            // The lower three bytes are 170, 170 and 31, the colour given in the text form of the
            // fastener.
            o.u32(0xFFAAAA1Fu);
        }
        o.i32(opt.plates);
        for (int p = 0; p < opt.plates; ++p)
            o.i32(p);
        o.str(QByteArray()); // no gravity-load file
        o.f32(0).f32(0).f32(0);
    }
    return save(dir, stagesFile(), o, error);
}

bool kyGenProject::writeGrid(const QString& dir, QString* error)
{
    const double xm = (opt.nx - 1) * opt.spacing, ym = (opt.ny - 1) * opt.spacing;
    G o;
    o.line("NumLines = 2");
    // Each grid line is given by two points: one along x at half the height of the node field, one
    // along y at half its width.
    o.line("GX 0 " + G::g6(0.5 * ym) + " 0");
    o.line("GX " + G::g6(xm) + " " + G::g6(0.5 * ym) + " 0");
    o.line("GY " + G::g6(0.5 * xm) + " 0 0");
    o.line("GY " + G::g6(0.5 * xm) + " " + G::g6(ym) + " 0");
    return save(dir, gridFile(), o, error);
}

bool kyGenProject::writeStencils(const QString& dir, QString* error)
{
    // One stencil per layer pair: 3 x 3 points on contact nodes of the lower layer,
    // masters at the corners and the centre, slaves at the edge midpoints.
    const int is[3] = {0, (opt.nx - 1) / 2, opt.nx - 1};
    // Integer division picks an actual grid line near the middle: six rows give 0, 2 and 5. With
    // fewer than three lines in a direction some points would coincide.
    const int js[3] = {0, (opt.ny - 1) / 2, opt.ny - 1};
    G o;
    o.i32(opt.plates - 1);
    for (int q = 0; q + 1 < opt.plates; ++q) {
        o.i32(q).i32(q + 1).i32(9);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                const int g = js[r] * opt.nx + is[c];
                o.i32(q * nodesPerPart() + g); // contact-node index in the scene (net 0 order)
                o.f32(float(nodeX(g))).f32(float(nodeY(g))).f32(float(nodeZ(q)));
                // Points are numbered 1 to 9 row by row and the letter tells the row, giving A1 to
                // A3, P4 to P6 and B7 to B9.
                const char* prefix = r == 0 ? "A" : (r == 2 ? "B" : "P");
                o.str(QByteArray(prefix) + QByteArray::number(r * 3 + c + 1));
                o.f32(initialGap(q, g));
            }
        // In a 3 x 3 numbering that starts at 1 the corners and the centre are odd and the edge
        // midpoints even, which the parity test below relies on.
        const int masters[5] = {1, 3, 5, 7, 9}, slaves[4] = {2, 4, 6, 8};
        o.i32(5);
        for (int m : masters)
            o.i32(m);
        o.i32(4);
        for (int m : slaves)
            o.i32(m);
        o.i32(4);
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c) {
                // The four cells list their corners going round, so the cell with r = 1, c = 0 has
                // points 4, 5, 8, 7. Its masters are 5 and 7; each of the four cells has exactly
                // two.
                const int corners[4] = {r * 3 + c + 1, r * 3 + c + 2, (r + 1) * 3 + c + 2, (r + 1) * 3 + c + 1};
                o.i32(r * 2 + c);
                std::vector<int> known;
                for (int k : corners) {
                    o.i32(k);
                    if (k % 2 == 1)
                        known.push_back(k);
                }
                o.i32(int32_t(known.size()));
                for (int k : known)
                    o.i32(k);
            }
    }
    return save(dir, stencilFile(), o, error);
}

QString kyGenProject::stencilFieldFile(int pair) const
{
    return opt.base + QStringLiteral("_field_%1_%2.stg").arg(pair).arg(pair + 1);
}

// A smooth field known in closed form and independent of the random gaps: one curve along side A,
// another along side B, blended linearly in y. For pair 0 at x = 0 they give 0.20 and 0.25, so
// halfway across the value is 0.225. Both spans are divisors, so the grid needs at least two nodes
// each way.
double kyGenProject::stencilField(int pair, double x, double y) const
{
    const double spanX = (opt.nx - 1) * opt.spacing;
    const double spanY = (opt.ny - 1) * opt.spacing;
    const double t = M_PI * x / spanX;
    const double s = y / spanY;
    const double a = 0.20 + 0.05 * pair + 0.04 * std::sin(t) + 0.015 * std::sin(2 * t);
    const double b = 0.25 + 0.03 * std::sin(t) - 0.02 * std::sin(2 * t);
    return (1 - s) * a + s * b;
}

bool kyGenProject::writeStencilFields(const QString& dir, QString* error)
{
    // One strip of quadrangles from side A (y = 0, points "A1".."A9") to side
    // B (the last node row, "B1".."B9"), every point a master measured on the
    // field, on the node surface of the pair's lower part.
    const int K = stencilFieldPoints;
    const double spanX = (opt.nx - 1) * opt.spacing;
    const double spanY = (opt.ny - 1) * opt.spacing;
    auto number = [](double v, char format) {
        return QString::number(v, format, 6).toStdString();
    };
    for (int q = 0; q + 1 < opt.plates; ++q) {
        G o;
        o.line("method = 0");
        o.line("numSlots = 1");
        o.line("numPoints = 0 : pivotPart slotPart x y z Nx Ny Nz");
        o.line("slotParts1 = " + G::integer(q) + " " + G::integer(q + 1));
        o.line("numStencilNodes = " + G::integer(2 * K) + " : n nodeID x y z GAP point_name");
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < K; ++i) {
                // The points are spaced evenly over the span whatever the grid. The coordinate is
                // reduced to float before the field is evaluated, so the gap belongs to the stored
                // position and not to a slightly different one.
                const float x = float(spanX * i / (K - 1));
                const float y = float(side == 0 ? 0.0 : spanY);
                const float z = float(nodeZ(q));
                // The point is tied to the nearest node column but keeps its own coordinates. With
                // nine points, nx = 5 and spacing 10, the second point is at x = 5; half a spacing
                // rounds up, so it names column 1 at x = 10.
                const int column = int(std::lround(x / opt.spacing));
                const int row = side == 0 ? 0 : opt.ny - 1;
                const float gap = float(stencilField(q, x, y));
                o.line(" " + G::integer(side * K + i + 1) + "  " + G::integer(nodeId(q, row * opt.nx + column)) +
                       "  " + number(x, 'e') + " " + number(y, 'e') + " " + number(z, 'e') + "  " +
                       number(gap, 'g') + "  \t " + (side == 0 ? "A" : "B") + G::integer(i + 1));
            }
        o.line();
        o.line("NumQuadrangles = " + G::integer(K - 1));
        // Joins neighbouring points of side A to those opposite on side B, whose numbers are
        // higher by K. With nine points per side the first quadrangle is 1, 2, 11, 10.
        for (int i = 0; i + 1 < K; ++i)
            o.line(G::integer(i + 1) + "  " + G::integer(i + 2) + "  " + G::integer(K + i + 2) + "  " +
                   G::integer(K + i + 1) + "  ");
        if (!save(dir, stencilFieldFile(q), o, error))
            return false;
    }
    return true;
}

bool kyGenProject::writeSlv(const QString& dir, QString* error)
{
    G o;
    // Lists the fastened holes by their position in holeList, each followed by a space and with no
    // line end. With nx = 6 this gives 0 2 4.
    for (const kyGenFastener& f : fastenerList)
        o.text(G::integer(f.hole) + " ");
    return save(dir, slvFile(), o, error);
}

bool kyGenProject::writeGravityList(const QString& dir, QString* error)
{
    G o;
    o.line("Value = 9.81");
    o.line("Direction = 0 0 -1");
    // Names the gravity files that writeMatrices() creates, so the conditions for a fixed part and
    // for 3-D data must match those there.
    for (int k = 0; k < opt.nets; ++k)
        for (int p = 0; p < opt.plates; ++p)
            if (!isFixed(p)) {
                o.line("GravityMatrix =" + s(gravityFile(k, p, false)));
                if (opt.threeD)
                    o.line("GravityMatrix =" + s(gravityFile(k, p, true)));
            }
    return save(dir, gravityListFile(), o, error);
}

bool kyGenProject::writeGapCloud(const QString& dir, QString* error)
{
    for (int f = 0; f < opt.gapFiles; ++f) {
        // The scene's sub-areas: those of net 0 in its gap-file order, then the copy of
        // them that every further net takes (the further nets add none of their own).
        G o;
        // The announced count has to equal the records that follow, one for each contact node and
        // net, or a reader would lose its place in the file.
        o.i32(subAreaCount());
        for (int k = 0; k < opt.nets; ++k)
            for (int g = 0; g < nodesPerPart(); ++g) {
                o.i32(opt.plates - 1);
                // Values are grouped by node: all pairs at one node come before the next node,
                // whereas cloud is stored by pair.
                for (int q = 0; q + 1 < opt.plates; ++q)
                    o.f32(cloud[size_t(f)][size_t(q)][size_t(g)]);
            }
        // The number is padded to three digits, so file 7 is gapcloud/gap007.bin and the names
        // sort in numeric order up to 999.
        const QString name = QStringLiteral("gapcloud/gap%1.bin").arg(f, 3, 10, QChar('0'));
        if (!save(dir, name, o, error))
            return false;
    }
    return true;
}

bool kyGenProject::writeManifest(const QString& dir, QString* error)
{
    QJsonObject m;
    m["generator"] = "kyln_projgen";
    // JSON numbers are doubles, so the seed is stored as one; whole numbers are exact up to 2^53.
    m["seed"] = double(opt.seed);
    m["parts"] = opt.plates;
    m["gridX"] = opt.nx;
    m["gridY"] = opt.ny;
    m["nodesPerPart"] = nodesPerPart();
    m["fixedPart"] = opt.fixedPart;
    m["threeD"] = opt.threeD;
    m["tiny"] = opt.tiny;
    m["subAreas"] = subAreaCount();
    m["gapRecordsPerSubArea"] = opt.plates - 1;
    m["holes"] = int(holeList.size());
    m["installedFasteners"] = int(fastenerList.size());
    QJsonArray nets;
    for (int k = 0; k < opt.nets; ++k) {
        QJsonObject n;
        const int nodes = int(netGrid(k).size());
        n["nodesPerPart"] = nodes;
        n["nodes"] = nodes * opt.plates;
        // The fixed part adds nodes but no unknowns. A 5 x 5 net with three plates, one of them
        // fixed, has 75 nodes and 50 unknowns, or 150 with three components.
        n["unknowns"] = nodes * freeParts();
        n["unknowns3D"] = opt.threeD ? 3 * nodes * freeParts() : 0;
        // A further net's sub-areas are its copies of net 0's, so it has as many
        // constraints (pairs whose nodes it lacks have no unknown on that side).
        n["constraints"] = nodesPerPart() * (opt.plates - 1);
        n["subAreas"] = nodesPerPart(); // its own, or its copy of net 0's
        nets.append(n);
    }
    m["nets"] = nets;
    QJsonArray files;
    for (const QString& f : written)
        files.append(f);
    // save() records a name only after writing, too late for this list, so the manifest adds
    // itself here.
    files.append("manifest.json");
    m["files"] = files;
    G o;
    o.raw(QJsonDocument(m).toJson());
    return save(dir, QStringLiteral("manifest.json"), o, error);
}
