// Program entry of the simulator: a batch runner of command files, and
// without arguments the desktop program.

#include "kyBatchRunner.h"
#include "kyWinMain.h"

#include "common/kyPromptService.h"
#include "dialogs/kyInteractivePrompts.h"

#include <QApplication>
#include <QByteArray>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// A batch run (any argument) never shows the window, and with no display to
// talk to nothing can be shown: both run on the offscreen platform, so that a
// job works on a machine without a screen or with a display that is gone,
// unless QT_QPA_PLATFORM names a platform.
void selectPlatform(int argc)
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    if (argc > 1
        || (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Threads of the solver kernels that spin while they wait take the cores
// of the others on a busy machine, so that eight threads end slower than
// one. The OpenMP runtime reads its wait policy before main: unless the
// environment names one, the program starts itself again with the passive
// policy (when that fails it goes on as it is).
void selectPassiveWaiting(char* argv[])
{
    if (getenv("OMP_WAIT_POLICY"))
        return;
    setenv("OMP_WAIT_POLICY", "PASSIVE", 1);
    execv("/proc/self/exe", argv);
}

// Without arguments: the desktop program, the main window and its event
// loop. Without a display to show it on, a usage line and an exit with 0.
int runDesktop(QApplication& app)
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
        std::fprintf(stderr, "usage: kyln -open=COMMANDFILE ... (batch run); without arguments on a display, "
                             "the desktop program\n");
        return 0;
    }
    kyInteractivePrompts interactive;
    kyPromptService::install(&interactive);
    auto* window = new kyWinMain;
    window->setupWindow();
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &app, &QCoreApplication::quit);
    window->startIntro();
    const int code = app.exec();
    delete window;
    kyPromptService::install(nullptr);
    return code;
}

} // namespace

int main(int argc, char* argv[])
{
    selectPassiveWaiting(argv);
    selectPlatform(argc);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Velmar");
    QCoreApplication::setOrganizationDomain("velmar.example");
    QCoreApplication::setApplicationName("kyln_PXT");
    if (argc < 2)
        return runDesktop(app);

    // The run has no event loop and nobody to click: every message box and
    // question is answered with its default and written to standard error.
    kyPromptService::setUnattended(true);

    auto* window = new kyWinMain;
    window->setupWindow();
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &app, &QCoreApplication::quit);

    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    kyBatchRunner runner(window);
    const int code = runner.run(arguments);
    delete window;
    return code;
}
