#include "kyCfemRunAction.h"

#include "assembly/kyNetScene.h"
#include "common/kyMainServices.h"
#include "common/kyPromptService.h"
#include "common/kySessionLog.h"

#include <QMetaObject>
#include <QPointer>
#include <QProgressDialog>

void kyCfemRunAction::run(QWidget* mainWindow)
{
    kyNetScene* scene = mainServices().currentScene();
    if (!scene)
        return;
    if (scene->calcOutdated && mainWindow)
        QMetaObject::invokeMethod(mainWindow, "onActionCalculate");
    // The calculation may have closed the project through a script; look again.
    scene = mainServices().currentScene();
    if (!scene)
        return;

    // The solver runs in a child process while runCfemSolver keeps the event
    // loop going: the window's Stop reaches cancelCfem, which ends the child.
    bool stopped = false;
    QPointer<QProgressDialog> busy;
    if (mainWindow) {
        busy = new QProgressDialog(QObject::tr("Running the finite-element solver..."), QObject::tr("Stop"), 0, 0,
                                   mainWindow);
        busy->setWindowTitle(QObject::tr("Run CFEM"));
        busy->setWindowModality(Qt::WindowModal);
        busy->setAutoClose(false);
        busy->setAutoReset(false);
        busy->setMinimumDuration(0);
        QObject::connect(busy, &QProgressDialog::canceled, busy, [scene, &stopped]() {
            stopped = true;
            scene->cancelCfem();
        });
        busy->show();
        busy->setValue(0);
    }
    // The progress window closes when the run is over, before its box.
    auto closeBusy = [&busy]() {
        if (busy)
            delete busy;
    };
    const bool ok = scene->runCfem(closeBusy);
    closeBusy();
    if (ok)
        return;
    const QString why = scene->cfemError.isEmpty() ? QObject::tr("The solver run failed") : scene->cfemError;
    // A run the user stopped needs no box: the status bar (and the session
    // log) say it stopped and what it left.
    if (stopped) {
        mainServices().reportDone(why);
        return;
    }
    sessionLog.writeLine(QStringLiteral("Run CFEM: ") + why);
    prompts().warning(mainServices().dialogParent(), QStringLiteral("Run CFEM"), why);
}
