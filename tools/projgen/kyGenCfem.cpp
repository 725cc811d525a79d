// The "cfem" folder of a generated project (--cfem): plate 0 as a shell model
// for the external-solver coupling. The plate is the generator's plate model
// (simply supported, the outer contact nodes margin spacings inside its edges)
// meshed with CQUAD4 cells of half a contact spacing, so that every contact
// node is a grid of the mesh; its own weight acts as nodal forces along -z.
#include "kyGenOutput.h"
#include "kyGenPlateModel.h"
#include "kyGenProject.h"

#include <QDir>

namespace {
// The material of the generated plates (kyGenProject.cpp).
const double kYoung = 70000.0;               // N/mm^2
const double kPoisson = 0.33;
const double kWeightDensity = 2.7e-6 * 9.81; // N/mm^3
const int kCellsPerSpacing = 2;

std::string large(double v) { return QString::number(v, 'e', 9).rightJustified(16).toStdString(); }
std::string large(int v) { return QString::number(v).leftJustified(16).toStdString(); }
} // namespace

bool kyGenProject::writeCfem(const QString& dir, QString* error)
{
    if (!plate) {
        *error = QStringLiteral("--cfem needs the plate model");
        return false;
    }
    if (!QDir().mkpath(dir + QStringLiteral("/cfem"))) {
        *error = QStringLiteral("Cannot create folder %1/cfem").arg(dir);
        return false;
    }
    const double he = opt.spacing / kCellsPerSpacing;
    const double x0 = -plate->edgeOffset(), y0 = -plate->edgeOffset();
    const int cx = kCellsPerSpacing * (opt.nx - 1 + 2 * opt.margin);
    const int cy = kCellsPerSpacing * (opt.ny - 1 + 2 * opt.margin);
    auto id = [&](int i, int j) { return 1 + j * (cx + 1) + i; };
    const double t = opt.thicknessOf(0);
    const double force = kWeightDensity * t * he * he;

    kyGenOutput bulk;
    bulk.line("$ Plate0: simply supported, under its own weight (" + QString::number(kWeightDensity * t, 'g', 6).toStdString() +
              " N/mm^2 along -z)");
    bulk.line("MAT1    1       " + QString::number(kYoung, 'f', 1).leftJustified(16).toStdString() +
              QString::number(kPoisson).leftJustified(8).toStdString());
    bulk.line("PSHELL  1       1       " + QString::number(t, 'g', 7).left(8).toStdString());
    for (int j = 0; j <= cy; ++j)
        for (int i = 0; i <= cx; ++i) {
            bulk.line("GRID*   " + large(id(i, j)) + large(0) + large(x0 + i * he) + large(y0 + j * he));
            bulk.line("*       " + large(0.0));
        }
    int e = 0;
    for (int j = 0; j < cy; ++j)
        for (int i = 0; i < cx; ++i)
            bulk.line(QStringLiteral("CQUAD4  %1%2%3%4%5%6")
                          .arg(++e, -8)
                          .arg(1, -8)
                          .arg(id(i, j), -8)
                          .arg(id(i + 1, j), -8)
                          .arg(id(i + 1, j + 1), -8)
                          .arg(id(i, j + 1), -8)
                          .toStdString());
    // w = 0 along the edges; the in-plane rigid-body motion held at two corners.
    for (int j = 0; j <= cy; ++j)
        for (int i = 0; i <= cx; ++i)
            if (i == 0 || j == 0 || i == cx || j == cy)
                bulk.line(QStringLiteral("SPC1    1       3       %1").arg(id(i, j)).toStdString());
    bulk.line(QStringLiteral("SPC1    1       12      %1").arg(id(0, 0)).toStdString());
    bulk.line(QStringLiteral("SPC1    1       2       %1").arg(id(cx, 0)).toStdString());
    // The lumped weight of the cells around each free grid; the edge grids'
    // shares go straight into the supports.
    for (int j = 1; j < cy; ++j)
        for (int i = 1; i < cx; ++i) {
            bulk.line("FORCE*  " + large(2) + large(id(i, j)) + large(0) + large(force));
            bulk.line("*       " + large(0.0) + large(0.0) + large(-1.0));
        }
    const std::string mpc = "INCLUDE 'MPC_plate0.bdf'";

    kyGenOutput model;
    model.raw(bulk.bytes()).line(mpc);
    kyGenOutput deck;
    deck.line("SOL 101").line("CEND").line("SUBCASE 1").line("  SPC = 1").line("  LOAD = 2").line("BEGIN BULK");
    deck.raw(bulk.bytes()).line(mpc).line("ENDDATA");
    kyGenOutput ties;
    ties.line("$ contact constraints: rewritten by every coupling run");
    kyGenOutput points;
    for (int g = 0; g < nodesPerPart(); ++g)
        points.line(QStringLiteral("C%1 %2 %3 0").arg(nodeId(0, g)).arg(nodeX(g), 0, 'g', 9).arg(nodeY(g), 0, 'g', 9).toStdString());
    kyGenOutput control;
    control.line("BDF = run.bdf").line("INTERPOLATE = plate0.bdf").line("POINTS = points.dat").line("OUT = out.dat");
    return save(dir, QStringLiteral("cfem/plate0.bdf"), model, error) && save(dir, QStringLiteral("cfem/run.bdf"), deck, error) &&
           save(dir, QStringLiteral("cfem/MPC_plate0.bdf"), ties, error) &&
           save(dir, QStringLiteral("cfem/points.dat"), points, error) &&
           save(dir, QStringLiteral("cfem/cfem.dat"), control, error);
}
