// Speed of matching points with the finite-element model of the external-
// solver coupling, as a ratio against reading that model, both measured in
// this run: a generated curved shell of 100,000 elements (quadrangles and
// triangles), and 10,000 points on it, beside it and up to 5 above it. The
// ratio is the matching's seconds over the read's (target: below 10).
//
//   bench_cfemsearch [ROUNDS]   best of ROUNDS alternating runs (default 3)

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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    int elements = 0;
    const int nx = 330, ny = 282;
    const QByteArray deck = makeDeck(nx, ny, &elements);
    const QString path = dir.filePath(QStringLiteral("shell.bdf"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(deck) != deck.size() || !f.flush()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    f.close();

    // Points: on the surface, off it by up to 5 along z, a few beside it.
    QVector<kyV3d> points;
    quint32 s = 12345;
    auto next = [&]() { s = s * 1103515245u + 12345u; return double((s >> 8) & 0xFFFFFF) / double(0x1000000); };
    for (int k = 0; k < 10000; ++k) {
        const double x = next() * (nx * 5.0 + 20.0) - 10.0, y = next() * ny * 5.0;
        const double off = (k % 4 == 0) ? 0.0 : next() * 5.0;
        points.append(kyV3d(float(x), float(y), float(surfaceZ(x, y) + off)));
    }

    kyLoadingSignals loading;
    double bestRead = 1e30, bestMatch = 1e30;
    int unmatched = -2, matched = 0;
    for (int r = 0; r < rounds; ++r) {
        auto* bdf = new kyBdfModel(&loading);
        QElapsedTimer t;
        t.start();
        if (!bdf->loadFile(path)) {
            std::fprintf(stderr, "read failed: %s\n", qPrintable(bdf->errorMessage()));
            return 1;
        }
        bestRead = std::min(bestRead, seconds(t));
        kyCfemModel model;
        model.setBdfModel(bdf);
        model.points = points;
        model.pointNames.fill(QString(), points.size());
        t.restart();
        unmatched = model.matchPoints();
        bestMatch = std::min(bestMatch, seconds(t));
        matched = model.projections.size();
    }
    std::printf("model: %d elements; points: %d, matched %d (first unmatched %d)\n", elements, int(points.size()),
                matched, unmatched);
    std::printf("read %.3f s, matching (index built in it) %.3f s\n", bestRead, bestMatch);
    std::printf("ratio matching/read %.3f (target below 10)\n", bestMatch / bestRead);
    return 0;
}
