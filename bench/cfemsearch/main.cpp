// Speed of matching points with the finite-element model of the external-
// solver coupling over a series of model sizes: generated curved shells of
// 10,000 to 1,000,000 elements (quadrangles and triangles) and points of
// three classes (on the surface, up to 5 above it, beside its edges). Per
// size and class it prints the time per point and the matching of 10,000
// points as a ratio against reading the model, both measured in the same
// round (target: below 10), and per class the exponent of the time per point
// fitted over the sizes (a search that reads every element grows with 1).
//
//   bench_cfemsearch [--sizes 10000,100000,1000000] [--points 5000] [--repeat 3]

#include "../kyBenchStats.h"
#include "common/kyLoadingSignals.h"
#include "fem/kyBdfModel.h"
#include "gaps/kyCfemModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

QByteArray field(const QByteArray& text)
{
    return text.leftJustified(8, ' ', true);
}

QByteArray real(double v)
{
    QByteArray s = QByteArray::number(v, 'f', 3);
    return field(s);
}

double surfaceZ(double x, double y)
{
    return 40.0 * std::sin(x / 400.0) + 25.0 * std::cos(y / 300.0);
}

// A shell of nx * ny cells of 5 mm; every seventh cell is split into two
// triangles, the others are quadrangles.
QByteArray makeDeck(int nx, int ny, int* elements)
{
    QByteArray d = "MAT1    1       70000.          0.3\nPSHELL  1       1       2.\n";
    auto gid = [&](int i, int j) { return j * (nx + 1) + i + 1; };
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i)
            d += "GRID    " + field(QByteArray::number(gid(i, j))) + field("") + real(i * 5.0) + real(j * 5.0)
                + real(surfaceZ(i * 5.0, j * 5.0)) + "\n";
    int e = 0;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const QByteArray a = field(QByteArray::number(gid(i, j))), b = field(QByteArray::number(gid(i + 1, j)));
            const QByteArray c = field(QByteArray::number(gid(i + 1, j + 1))), q = field(QByteArray::number(gid(i, j + 1)));
            if ((i + j) % 7 == 0) {
                d += "CTRIA3  " + field(QByteArray::number(++e)) + field("1") + a + b + c + "\n";
                d += "CTRIA3  " + field(QByteArray::number(++e)) + field("1") + a + c + q + "\n";
            } else {
                d += "CQUAD4  " + field(QByteArray::number(++e)) + field("1") + a + b + c + q + "\n";
            }
        }
    *elements = e;
    return d;
}

double seconds(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) * 1e-9;
}

const char* const classNames[3] = {"on", "above", "beside"};

// Points of a class over a shell of nx x ny cells: on the surface, up to 5
// above it, or beside it (up to 10 beyond an edge along x or y, on the
// surface's height there).
QVector<kyV3d> classPoints(int c, int count, int nx, int ny)
{
    QVector<kyV3d> points;
    quint32 s = 12345u + 7u * quint32(c);
    auto next = [&]() { s = s * 1103515245u + 12345u; return double((s >> 8) & 0xFFFFFF) / double(0x1000000); };
    const double X = nx * 5.0, Y = ny * 5.0;
    for (int k = 0; k < count; ++k) {
        double x = next() * X, y = next() * Y, off = 0.0;
        if (c == 1) {
            off = 0.05 + next() * 4.95;
        } else if (c == 2) {
            const double d = 0.5 + next() * 9.5;
            switch (k % 4) {
            case 0: x = -d; break;
            case 1: x = X + d; break;
            case 2: y = -d; break;
            default: y = Y + d; break;
            }
        }
        points.append(kyV3d(float(x), float(y), float(surfaceZ(x, y) + off)));
    }
    return points;
}

// One size: the read of the deck, the index, and per class the matching's
// time per point, each round of read and matchings interleaved.
struct SizeResult {
    int elements = 0;
    std::vector<double> read, index, perPoint[3], ratio[3];
    int matched[3] = {0, 0, 0};
};

bool runSize(int nx, int ny, int count, int rounds, const QString& folder, SizeResult& out)
{
    const QByteArray deck = makeDeck(nx, ny, &out.elements);
    const QString path = folder + QStringLiteral("/shell%1x%2.bdf").arg(nx).arg(ny);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(deck) != deck.size() || !f.flush()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    f.close();
    QVector<kyV3d> points[3];
    for (int c = 0; c < 3; ++c)
        points[c] = classPoints(c, count, nx, ny);
    kyLoadingSignals loading;
    for (int r = 0; r < rounds; ++r) {
        auto* bdf = new kyBdfModel(&loading);
        QElapsedTimer t;
        t.start();
        if (!bdf->loadFile(path)) {
            std::fprintf(stderr, "read failed: %s\n", qPrintable(bdf->errorMessage()));
            return false;
        }
        const double read = seconds(t);
        out.read.push_back(read);
        kyCfemModel model;
        model.setBdfModel(bdf);
        // The index is built at the first search.
        model.points = {points[0].first()};
        model.pointNames.fill(QString(), 1);
        t.restart();
        model.matchPoints();
        out.index.push_back(seconds(t));
        for (int c = 0; c < 3; ++c) {
            model.points = points[c];
            model.pointNames.fill(QString(), points[c].size());
            model.projections.clear();
            model.matchedPoints.clear();
            t.restart();
            model.matchPoints();
            const double match = seconds(t);
            out.perPoint[c].push_back(match / count);
            out.ratio[c].push_back(match / read);
            out.matched[c] = model.projections.size();
        }
    }
    QFile::remove(path);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::vector<int> sizes{10000, 100000, 1000000};
    int rounds = 3, count = 5000;
    for (int i = 1; i + 1 < argc; ++i) {
        if (readSizesOrRepeat(i, argv, sizes, rounds))
            continue;
        const QByteArray a = argv[i];
        if (a == "--points") {
            count = std::max(10, std::atoi(argv[++i]));
        }
    }
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    std::printf("matching points with a curved shell (quadrangles, every seventh cell two triangles), %d points per "
                "class, %d rounds; classes: on the surface, 0.05 to 5 above it, 0.5 to 10 beside its edges\n",
                count, rounds);
    std::printf("%9s %9s %9s %7s %12s %9s   %-34s %s\n", "elements", "read s", "index s", "class", "us/point",
                "matched", "matching 10k points / read", "load");
    std::vector<double> x, y[3];
    for (int n : sizes) {
        // Cells of 5 mm, 7 : 6 across; two triangles in every seventh cell.
        const int cells = std::max(4, int(double(n) * 7.0 / 8.0));
        const int nx = std::max(2, int(std::lround(std::sqrt(cells * 7.0 / 6.0))));
        const int ny = std::max(2, cells / nx);
        SizeResult res;
        if (!runSize(nx, ny, count, rounds, dir.path(), res))
            return 1;
        x.push_back(res.elements);
        for (int c = 0; c < 3; ++c) {
            std::vector<double> per10k;
            for (double v : res.ratio[c])
                per10k.push_back(v * 10000.0 / count);
            y[c].push_back(benchSpread(res.perPoint[c]).median);
            std::printf("%9d %9.3f %9.3f %7s %12.2f %9d   %-34s %s\n", res.elements, benchSpread(res.read).median,
                        benchSpread(res.index).median, classNames[c], 1e6 * benchSpread(res.perPoint[c]).median,
                        res.matched[c], benchSpreadText(per10k, "%.3f").c_str(), benchLoadAverage().c_str());
        }
        std::fflush(stdout);
    }
    for (int c = 0; c < 3; ++c)
        std::printf("exponent of the time per point over the sizes, %-6s: %.2f (1 is linear)\n", classNames[c],
                    benchFittedExponent(x, y[c]));
    return 0;
}
