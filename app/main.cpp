// Program entry of the simulator.

#include "common/kyPromptService.h"
#include "dialogs/kyInteractivePrompts.h"

#include <QApplication>
#include <QByteArray>

namespace {

// With no display to talk to, run on the offscreen platform so that a batch
// job works on a machine without a screen.
void selectPlatform()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace

int main(int argc, char* argv[])
{
    selectPlatform();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Velmar");
    QCoreApplication::setOrganizationDomain("velmar.example");
    QCoreApplication::setApplicationName("kyln_PXT");

    static kyInteractivePrompts interactive;
    if (QGuiApplication::platformName() != QLatin1String("offscreen")
        && QGuiApplication::platformName() != QLatin1String("minimal"))
        kyPromptService::install(&interactive);

    return 0;
}
