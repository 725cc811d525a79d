// Times the open of a generated project (what interrupted writes left
// cleaned first, as every open does) with many unrelated files under the
// project's folder, and prints it as a ratio to the open of the same
// project without them, measured in the same run. The files are the user's:
// half in one sub-folder, half spread over folders of 50 files.
//
//   bench_leftovers [--files 100000] [--nodes 2000] [--repeat 9]

#include "../kyBenchProjects.h"
#include "../kyBenchStats.h"
#include "assembly/kyNetScene.h"
#include "common/kyHeadlessServices.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double openOnce(const QString& project)
{
    const double t0 = now();
    auto scene = std::make_unique<kyNetScene>(nullptr);
    const int code = scene->openProject(project);
    const double t = now() - t0;
    if (code != 0)
        std::fprintf(stderr, "the open failed with code %d\n", code);
    return t;
}

// Empty files, made as cheaply as possible.
bool touchFiles(const QString& folder, int count, const char* stem)
{
    if (!QDir().mkpath(folder))
        return false;
    const QByteArray base = QFile::encodeName(folder);
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/%s%06d.dat", stem, i);
        const int fd = ::open((base + QByteArray(name)).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        ::close(fd);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The figures are printed in the C locale whatever the user's is.
    std::setlocale(LC_NUMERIC, "C");
    int files = 100000, nodes = 2000, repeat = 9;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--files"))
            files = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--nodes"))
            nodes = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--repeat"))
            repeat = std::atoi(argv[i + 1]);
    }
    // Two copies of one generated project: one gets the unrelated files.
    // Their opens alternate, so that a change of the machine's load falls
    // on both series alike.
    QTemporaryDir temp;
    QString plain, crowded, error;
    if (!temp.isValid() || !writeBenchProject(nodes, temp.path() + QStringLiteral("/plain"), plain, error)
        || !writeBenchProject(nodes, temp.path() + QStringLiteral("/crowded"), crowded, error)) {
        std::fprintf(stderr, "cannot make the projects: %s\n", qPrintable(error));
        return 1;
    }
    const int inOne = files / 2;
    const int spread = files - inOne;
    bool made = touchFiles(crowded + QStringLiteral("/photos"), inOne, "img");
    for (int k = 0; made && k * 50 < spread; ++k)
        made = touchFiles(crowded + QStringLiteral("/archive/a%1/b%2").arg(k / 40).arg(k % 40),
                          std::min(50, spread - k * 50), "doc");
    if (!made) {
        std::fprintf(stderr, "cannot make the unrelated files\n");
        return 1;
    }
    auto openIn = [](const QString& dir) {
        headlessServices().setDataPath(dir);
        return openOnce(dir + QStringLiteral("/proj.kvr"));
    };
    // The factor caches are made once in each.
    openIn(plain);
    openIn(crowded);
    std::vector<double> without, with;
    for (int r = 0; r < repeat; ++r) {
        without.push_back(openIn(plain));
        with.push_back(openIn(crowded));
    }

    const kyBenchSpread a = benchSpread(without);
    const kyBenchSpread b = benchSpread(with);
    const double ratio = b.median / a.median;
    std::printf("open of a %d-node project with %d unrelated files under its folder / without them: "
                "ratio %.2f of the medians (with: %s s; without: %s s) [%s]\n",
                nodes, files, ratio, benchSpreadText(with).c_str(), benchSpreadText(without).c_str(),
                benchLoadAverage().c_str());
    std::printf("target: ratio within 1.20: %s\n", ratio <= 1.2 ? "met" : "NOT met");
    return 0;
}
