#include "kyGapVerifyAction.h"

#include "arrangement/kyGapCloudVerifier.h"
#include "arrangement/kyWinDialogPlot.h"
#include "assembly/kyNetScene.h"
#include "common/kyMainServices.h"
#include "common/kyOwnFile.h"
#include "common/kyPromptService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProgressDialog>

#include <memory>

void kyGapVerifyAction::attach(kyGapCloudVerifier& verifier, QWidget* parent)
{
    verifier.fastenersChanged = []() {
        mainServices().rebuildFastenerTree();
        mainServices().updateView();
    };
    if (!parent)
        return;
    auto dialog = std::make_shared<QPointer<QProgressDialog>>(
        new QProgressDialog(QObject::tr("Verifying the gap cloud..."), QObject::tr("Stop"), 0, 256, parent));
    (*dialog)->setWindowTitle(QObject::tr("Verification"));
    (*dialog)->setAttribute(Qt::WA_DeleteOnClose);
    (*dialog)->setMinimumDuration(0);
    verifier.progress = [dialog](int value) {
        QProgressDialog* d = *dialog;
        if (!d)
            return true;
        d->setValue(value);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (d->wasCanceled()) {
            d->close();
            return false;
        }
        if (value >= 256)
            d->reset();
        return true;
    };
}

void kyGapVerifyAction::run(QWidget* toolbar)
{
    kyNetScene* scene = mainServices().currentScene();
    if (!scene)
        return;
    const QString data = mainServices().dataPath();
    kyOwnFile::makeFolder(data + QStringLiteral("/gaps_TEST/"));
    scene->verifyGapAtTrialPoints();
    const QString folder = prompts().existingDirectory(mainServices().dialogParent(),
                                                       QObject::tr("Choose folder with gap files"),
                                                       data + QStringLiteral("/gaps_TEST/"));
    if (folder.isEmpty())
        return;
    kyGapCloudVerifier verifier(*scene, data);
    attach(verifier, mainServices().dialogParent());
    bool verified = false; // one folder verified whole: the plot is offered
    if (QFileInfo(folder).fileName() == QLatin1String("gapsToVerify")) {
        const QStringList subs = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& sub : subs) {
            verifier.verifyGapCloud(folder + QLatin1Char('/') + sub, true);
            if (verifier.stopped)
                break;
        }
    } else if (scene->fastenerOrderMode) {
        const int answer = prompts().question(
            toolbar, QStringLiteral("FFE order"),
            QStringLiteral("FFE order mode is turned on. The statistics on the order will be calculated. Press cancel "
                           "and turn off the FFE order mode unless it is required"),
            kyPromptService::Yes | kyPromptService::Cancel);
        if (answer == kyPromptService::Cancel)
            return;
        verifier.verifyGapArrangement(folder);
    } else {
        verified = verifier.verifyGapCloud(folder, true);
    }
    if (!verifier.lastError.isEmpty() && !verifier.stopped)
        prompts().warning(mainServices().dialogParent(), QObject::tr("Verification"), verifier.lastError);
    mainServices().rebuildStageTree();
    mainServices().rebuildFastenerTree();
    mainServices().updateView();
    if (verified)
        offerPlot(toolbar);
}

void kyGapVerifyAction::offerPlot(QWidget* toolbar)
{
    if (prompts().question(toolbar, QStringLiteral("Visualisation"),
                           QStringLiteral("Do you want to plot the result for all slots?"),
                           kyPromptService::Yes | kyPromptService::No)
        != kyPromptService::Yes)
        return;
    // The drawing's result is not looked at: a results file that cannot be
    // read leaves the plot empty.
    auto* dialog = new kyWinDialogPlot(mainServices().dialogParent());
    dialog->plotVerifyResults();
    prompts().exec(dialog, QDialog::Accepted);
    delete dialog;
}
