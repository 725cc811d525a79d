// The "cfem" folder of a generated project (--cfem): every plate as a shell
// model for the external-solver coupling. Each plate is the generator's plate
// model (simply supported, the outer contact nodes margin spacings inside its
// edges) meshed with CQUAD4 cells of half a contact spacing (part 0 on its
// contact face, the others on their mid-surfaces), so that every contact node
// is a grid of the mesh; its own
// weight acts as nodal forces along -z. A fixed part is held in every grid.
//
// Numbering: the grid at contact node g of part p is the node's id + 1 (the
// id the coupling's contact bulk data gives it), every other grid of part p
// is 10,000,000 + p * 1,000,000 + its mesh index + 1, and the cells of part
// p are p * 1,000,000 + 1, ... The run deck selects the sets that the contact
// bulk data writes beside the plates' own: MPC set 3 (the contact ties),
// SPC set 100 = the supports (1) and the ties' extra grids (8 and 52), LOAD
// set 100 = the own weight (2) and the ties' enforced displacements (54).
#include "kyGenOutput.h"
#include "kyGenPlateModel.h"
#include "kyGenProject.h"

#include <QDir>

namespace {
const int kCellsPerSpacing = 2;
const int kGridBlock = 1000000;     // grids and cells per part
const int kMeshGridBase = 10000000; // first id of the grids between contact nodes

std::string large(double v) { return QString::number(v, 'e', 9).rightJustified(16).toStdString(); }
std::string large(int v) { return QString::number(v).leftJustified(16).toStdString(); }
std::string small(int v) { return QString::number(v).leftJustified(8).toStdString(); }
} // namespace

bool kyGenProject::writeCfem(const QString& dir, QString* error)
{
    if (!plate) {
        *error = QStringLiteral("--cfem needs the plate model");
        return false;
    }
    const double he = opt.spacing / kCellsPerSpacing;
    const double x0 = -plate->edgeOffset(), y0 = -plate->edgeOffset();
    const int cx = kCellsPerSpacing * (opt.nx - 1 + 2 * opt.margin);
    const int cy = kCellsPerSpacing * (opt.ny - 1 + 2 * opt.margin);
    if (int64_t(cx + 1) * (cy + 1) >= kGridBlock) {
        *error = QStringLiteral("--cfem: a plate's shell mesh would need more than %1 grids").arg(kGridBlock - 1);
        return false;
    }
    if (!QDir().mkpath(dir + QStringLiteral("/cfem"))) {
        *error = QStringLiteral("Cannot create folder %1/cfem").arg(dir);
        return false;
    }
    // The contact node at mesh point (i, j), or -1.
    auto contactAt = [&](int i, int j) {
        const int ci = i - kCellsPerSpacing * opt.margin, cj = j - kCellsPerSpacing * opt.margin;
        if (ci < 0 || cj < 0 || ci % kCellsPerSpacing || cj % kCellsPerSpacing)
            return -1;
        const int gi = ci / kCellsPerSpacing, gj = cj / kCellsPerSpacing;
        return gi < opt.nx && gj < opt.ny ? gj * opt.nx + gi : -1;
    };

    kyGenOutput bulk;
    bulk.line("MAT1    " + small(1) + QString::number(youngModulus, 'f', 1).leftJustified(16).toStdString() +
              QString::number(poissonRatio).leftJustified(8).toStdString());
    for (int p = 0; p < opt.plates; ++p) {
        const double t = opt.thicknessOf(p);
        auto id = [&](int i, int j) {
            const int g = contactAt(i, j);
            return g >= 0 ? cfemGridId(p, g) : kMeshGridBase + p * kGridBlock + j * (cx + 1) + i + 1;
        };
        bulk.line("$ " + partName(p).toStdString() +
                  (isFixed(p) ? std::string(": held fixed") :
                                ": simply supported, under its own weight (" +
                                    QString::number(weightDensity * t, 'g', 6).toStdString() + " N/mm^2 along -z)"));
        bulk.line("PSHELL  " + small(p + 1) + small(1) + QString::number(t, 'g', 7).left(8).toStdString());
        const double z = cfemShellZ(p);
        for (int j = 0; j <= cy; ++j)
            for (int i = 0; i <= cx; ++i) {
                bulk.line("GRID*   " + large(id(i, j)) + large(0) + large(x0 + i * he) + large(y0 + j * he));
                bulk.line("*       " + large(z));
            }
        int e = p * kGridBlock;
        for (int j = 0; j < cy; ++j)
            for (int i = 0; i < cx; ++i)
                bulk.line("CQUAD4  " + small(++e) + small(p + 1) + small(id(i, j)) + small(id(i + 1, j)) +
                          small(id(i + 1, j + 1)) + small(id(i, j + 1)));
        if (isFixed(p)) {
            for (int j = 0; j <= cy; ++j)
                for (int i = 0; i <= cx; ++i)
                    bulk.line("SPC1    1       123456  " + small(id(i, j)));
            continue;
        }
        // w = 0 along the edges; the in-plane rigid-body motion held at two corners.
        for (int j = 0; j <= cy; ++j)
            for (int i = 0; i <= cx; ++i)
                if (i == 0 || j == 0 || i == cx || j == cy)
                    bulk.line("SPC1    1       3       " + small(id(i, j)));
        bulk.line("SPC1    1       12      " + small(id(0, 0)));
        bulk.line("SPC1    1       2       " + small(id(cx, 0)));
        // The lumped weight of the cells around each free grid; the edge grids'
        // shares go straight into the supports.
        const double force = weightDensity * t * he * he;
        for (int j = 1; j < cy; ++j)
            for (int i = 1; i < cx; ++i) {
                bulk.line("FORCE*  " + large(2) + large(id(i, j)) + large(0) + large(force));
                bulk.line("*       " + large(0.0) + large(0.0) + large(-1.0));
            }
    }
    const std::string mpc = "INCLUDE 'MPC_plates.bdf'";

    kyGenOutput model;
    model.raw(bulk.bytes()).line(mpc);
    kyGenOutput deck;
    deck.line("SOL 101").line("CEND").line("SUBCASE 1").line("  SPC = 100").line("  MPC = 3").line("  LOAD = 100");
    deck.line("BEGIN BULK");
    deck.line("SPCADD  100     1       8       52");
    deck.line("LOAD    100     1.      1.      2       1.      54");
    deck.raw(bulk.bytes()).line(mpc).line("ENDDATA");
    kyGenOutput ties;
    ties.line("$ contact constraints: rewritten by every coupling run");
    kyGenOutput points;
    for (int p = 0; p < opt.plates; ++p)
        for (int g = 0; g < nodesPerPart(); ++g)
            points.line(QStringLiteral("C%1 %2 %3 %4")
                            .arg(nodeId(p, g))
                            .arg(nodeX(g), 0, 'g', 9)
                            .arg(nodeY(g), 0, 'g', 9)
                            .arg(cfemShellZ(p), 0, 'g', 9)
                            .toStdString());
    kyGenOutput control;
    control.line("BDF = run.bdf").line("INTERPOLATE = plates.bdf").line("POINTS = points.dat").line("OUT = out.dat");
    return save(dir, QStringLiteral("cfem/plates.bdf"), model, error) && save(dir, QStringLiteral("cfem/run.bdf"), deck, error) &&
           save(dir, QStringLiteral("cfem/MPC_plates.bdf"), ties, error) &&
           save(dir, QStringLiteral("cfem/points.dat"), points, error) &&
           save(dir, QStringLiteral("cfem/cfem.dat"), control, error);
}
