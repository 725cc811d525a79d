// The random gap generator as the user runs it: a cloud of 200 members (200
// terms each) over the slot between the two plates of a generated project of
// 20,000 contact nodes (10,000 slot points), written as the tool writes it
// (a binary and a text gap file per member and the folder's pair record, the
// cloud made durable once), made with 1 thread and with 8, alternately and
// several times in the same run. Prints each pair's times, the ratio 1 thread / 8 threads with the
// load average, whether the two clouds' files are the same bit for bit, and
// the same ratio of the in-memory kernel alone (the fields without files).
//
// The CPU time over the wall time of the 8-thread run shows how many cores
// it got on a shared machine.
//
//   bench_randgap [--nodes 20000] [--members 200] [--terms 200] [--repeat 3] [--threads 8]

#include "../kyBenchProjects.h"
#include "../kyBenchScene.h"
#include "../kyBenchStats.h"
#include "arrangement/kyRandomGapRun.h"
#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kySessionLog.h"
#include "gaps/kyCloudPairRecord.h"
#include "gaps/kyGapCloudNames.h"
#include "gaps/kyRandomGapField.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QSet>
#include <QTemporaryDir>

#include <omp.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstring>

namespace {

// Wall seconds of f; cores receives the process's CPU time over that wall
// time (how many cores the run actually got on a shared machine).
template <class F>
double timed(F&& f, double& cores)
{
    const std::clock_t c0 = std::clock();
    const double t0 = benchNow();
    f();
    const double wall = benchNow() - t0;
    cores = double(std::clock() - c0) / CLOCKS_PER_SEC / wall;
    return wall;
}

// One digest over the names and bytes of every file of the folder.
QByteArray folderDigest(const QString& folder, int& files)
{
    QStringList names;
    QDirIterator it(folder, QDir::Files | QDir::Hidden);
    while (it.hasNext())
        names << it.next();
    names.sort();
    files = names.size();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& n : names) {
        QFile f(n);
        if (!f.open(QIODevice::ReadOnly))
            return QByteArray();
        hash.addData(QFileInfo(n).fileName().toUtf8());
        hash.addData(f.readAll());
    }
    return hash.result();
}

// Whether the cloud folder holds what the tool writes for its members and
// nothing else: each member's binary and text gap file and the record of the
// folder's pair, which names the pair of the settings. Else why says what
// differs.
bool cloudAsWritten(const QString& folder, const kyNetScene& scene, const kyRandomGapRun::Settings& st, int members,
                    QString& why)
{
    const kyCalcNet* net = scene.getCalcNetSet() ? scene.getCalcNetSet()->currentNet() : nullptr;
    if (!net) {
        why = QStringLiteral("the project has no current net");
        return false;
    }
    QSet<QString> expected{kyCloudPairRecord::fileName()};
    for (int i = 0; i < members; ++i) {
        expected.insert(kyGapCloudNames::memberGapFile(i));
        expected.insert(QFileInfo(net->gapFileName(QStringLiteral("txtgap") + QString::number(i), true, false))
                            .fileName());
    }
    QSet<QString> found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden);
    while (it.hasNext())
        found.insert(QFileInfo(it.next()).fileName());
    const QSet<QString> missing = expected - found, extra = found - expected;
    if (!missing.isEmpty() || !extra.isEmpty()) {
        why = QStringLiteral("%1 files missing (%2), %3 not of the cloud (%4)")
                  .arg(missing.size())
                  .arg(QStringList(missing.values()).mid(0, 3).join(QStringLiteral(", ")))
                  .arg(extra.size())
                  .arg(QStringList(extra.values()).mid(0, 3).join(QStringLiteral(", ")));
        return false;
    }
    if (!kyCloudPairRecord::names(folder, scene.getPartName(st.upperPart), scene.getPartName(st.lowerPart))) {
        why = QStringLiteral("the pair record does not name the pair");
        return false;
    }
    return true;
}

bool sameFields(const QVector<QVector<float>>& a, const QVector<QVector<float>>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a[i].size() != b[i].size()
            || std::memcmp(a[i].constData(), b[i].constData(), sizeof(float) * size_t(a[i].size())) != 0)
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int nodes = 20000, members = 200, terms = 200, repeat = 3, threads = 8;
    for (int i = 1; i + 1 < argc; ++i) {
        const QByteArray a = argv[i];
        const int v = std::atoi(argv[i + 1]);
        if (a == "--nodes")
            nodes = std::max(100, v);
        else if (a == "--members")
            members = std::max(1, v);
        else if (a == "--terms")
            terms = std::max(1, v);
        else if (a == "--repeat")
            repeat = std::max(1, v);
        else if (a == "--threads")
            threads = std::max(2, v);
        else
            continue;
        ++i;
    }
    QTemporaryDir tmp;
    sessionLog.setFolder(tmp.path());
    QString dir, error;
    if (!writeBenchProject(nodes, tmp.path() + QStringLiteral("/p"), dir, error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    auto scene = openBenchScene(dir);
    if (!scene) {
        std::fprintf(stderr, "cannot open the generated project\n");
        return 1;
    }
    kyRandomGapRun::Settings st;
    st.upperPart = 1;
    st.lowerPart = 0;
    st.field.alpha = 0.0025f;
    st.field.beta = 0.004f;
    st.field.amplitude = 0.5f;
    st.field.termCount = terms;
    st.isotropic = false;
    st.tests = members;
    st.cloud = true;
    kyRandomGapRun::Slot slot;
    if (!kyRandomGapRun::collectSlotNodes(*scene, st, slot)) {
        std::fprintf(stderr, "the generated project has no slot\n");
        return 1;
    }
    std::printf("random gap cloud, the whole tool: %d members x %d slot points x %d terms, 2 files per member "
                "and the pair record, 1 thread against %d\n",
                members, slot.size(), terms, threads);

    std::vector<double> ratios, kernelRatios;
    bool identical = true;
    for (int r = 0; r < repeat; ++r) {
        double t[2] = {0, 0}, cores[2] = {0, 0};
        QByteArray digest[2];
        int files[2] = {0, 0};
        bool ok = true;
        QString why;
        for (int k = 0; k < 2; ++k) {
            omp_set_num_threads(k == 0 ? 1 : threads);
            const QString data = tmp.path() + QStringLiteral("/data%1").arg(k);
            QDir(data).removeRecursively();
            kyRandomGapRun::Outcome out;
            t[k] = timed([&]() { out = kyRandomGapRun::generateGapCloud(*scene, st, data, 4242u); }, cores[k]);
            ok = ok && out.ok() && out.written == members;
            QString differs;
            if (ok && !cloudAsWritten(out.folder, *scene, st, members, differs)) {
                ok = false;
                why = QStringLiteral("the cloud of %1 thread(s): ").arg(k == 0 ? 1 : threads) + differs;
            }
            digest[k] = folderDigest(out.folder, files[k]);
        }
        const bool same = ok && !digest[0].isEmpty() && digest[0] == digest[1] && files[0] == files[1];
        identical = identical && same;
        ratios.push_back(t[0] / t[1]);

        // The in-memory kernel alone, for comparison.
        QVector<QVector<float>> one, many;
        double kc[2] = {0, 0};
        const double k1 = timed([&]() {
            kyRandomGapField::generateMembers(slot.positions, st.field, 4242u, 0, members, one, 1);
        }, kc[0]);
        const double k8 = timed([&]() {
            kyRandomGapField::generateMembers(slot.positions, st.field, 4242u, 0, members, many, threads);
        }, kc[1]);
        identical = identical && sameFields(one, many);
        kernelRatios.push_back(k1 / k8);
        std::printf("  run %d: whole tool 1 thread %.3f s, %d threads %.3f s (%.1f cores busy), ratio %.2f, files "
                    "bit-identical %s; kernel alone ratio %.2f; %s\n",
                    r + 1, t[0], threads, t[1], cores[1], t[0] / t[1], same ? "yes" : "NO", k1 / k8,
                    benchLoadAverage().c_str());
        if (!why.isEmpty())
            std::printf("  run %d: %s\n", r + 1, qPrintable(why));
        std::fflush(stdout);
    }
    std::printf("whole tool, 1 thread / %d threads: %s (target >= 4 where %d cores are free); kernel alone: %s; "
                "bit-identical: %s; %s\n",
                threads, benchSpreadText(ratios, "%.2f").c_str(), threads,
                benchSpreadText(kernelRatios, "%.2f").c_str(), identical ? "yes" : "NO", benchLoadAverage().c_str());
    return identical ? 0 : 1;
}
