// kyln_projgen: writes a synthetic project folder in the system's file formats.
#include "kyGenBroken.h"
#include "kyGenOptions.h"
#include "kyGenProject.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

// Turns the command line into a project folder: options are parsed, the project is built and
// written, and requested broken variants are added to the same folder. The help and list switches
// are answered before parsing, so they need no output folder. The steps share one error string.
// The exit code is 0 on success, 1 when generation fails and 2 for a command line that cannot be
// used.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.contains("--help") || args.contains("-h")) {
        std::fputs(kyGenOptions::usage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (args.contains("--list-broken")) {
        for (const QString& n : kyGenBroken::names())
            std::printf("%s %d %s\n", n.toLocal8Bit().constData(), kyGenBroken::expectedCode(n),
                        kyGenBroken::description(n).toLocal8Bit().constData());
        return 0;
    }
    kyGenOptions opt;
    QString dir, error;
    // A parse that succeeds without a folder name is refused too; an empty error then selects the
    // fallback message.
    if (!opt.parse(args, &dir, &error) || dir.isEmpty()) {
        std::fprintf(stderr, "kyln_projgen: %s\n%s", error.isEmpty() ? "no output folder given" : error.toLocal8Bit().constData(),
                     kyGenOptions::usage().toLocal8Bit().constData());
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    kyGenProject project(opt);
    // The broken variants' files count with the project's own.
    int brokenFiles = 0;
    // Short-circuit order matters: nothing is written unless the build succeeds, and variants come
    // only after the project's own files.
    if (!project.build(&error) || !project.write(dir, &error) ||
        (!opt.broken.isEmpty() && !kyGenBroken::writeVariants(project, dir, opt.broken, &error, &brokenFiles))) {
        std::fprintf(stderr, "kyln_projgen: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    std::printf("kyln_projgen: %d parts of %d x %d contact nodes, %d net(s), %d holes, %d fasteners, "
                "%d files in %s%s (%.2f s)\n",
                project.plates(), project.nx(), project.ny(), opt.nets, int(project.holes().size()),
                int(project.fasteners().size()), int(project.writtenFiles().size()) + brokenFiles,
                dir.toLocal8Bit().constData(),
                brokenFiles > 0 ? QStringLiteral(" (%1 of them in broken/)").arg(brokenFiles).toLocal8Bit().constData()
                                : "",
                timer.elapsed() / 1000.0);
    return 0;
}
