// Model data brought into the open project and parts of the contact model
// written out for other programs: the coordinate grid, the measurement points
// of the external-solver coupling, the gravity load of the current stage, the
// ".net" export, the contact zone, the node ids of the holes and the two
// bulk-data merges.

#include "kyWinMain.h"

#include "assembly/kyModelExchange.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyStage.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kyCounted.h"
#include "common/kyErrorTexts.h"
#include "common/kyPromptService.h"
#include "common/kySafeFileWriter.h"
#include "fem/kyBdfModel.h"
#include "fem/kyBdfReader.h"
#include "gaps/kyCfemModel.h"
#include "gaps/kyCfemPointsReader.h"

#include <QBuffer>
#include <QFileInfo>

// Each action starts from the current scene and does nothing without one, then asks for a path,
// where an empty answer is a cancel and ends it silently. The work itself is done by the scene or
// by reader, writer and exchange helpers, which return success and fill a text saying why they
// failed. That text goes into a warning box and, for most actions, also to noteFailure. The two
// bulk-data actions share mergeBulkData, which installs a new external-solver model in the scene;
// loading points needs such a model to be there already.
void kyWinMain::onActionLoadGrid()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    const QString path = prompts().openFileName(this, tr("Load Grid"), QString(), tr("(*.dat);;All Files (*)"));
    if (path.isEmpty())
        return;
    // A grid that cannot be read leaves the grid in use and the project's
    // reference to it as they were.
    QString why;
    if (!kyModelExchange::loadCoordinateGrid(*scene, path, &why)) {
        prompts().warning(this, tr("Can't load coordinate grid"),
                          tr("Error while reading ") + shownPath(path) + QStringLiteral("\r\n") + why);
        noteFailure(tr("Can't load coordinate grid") + QStringLiteral(": ") + why);
        return;
    }
    // The line count is taken from the scene after the load, so it describes the grid just read.
    reportDone(tr("Coordinate grid of %1 loaded from %2")
                   .arg(counted(scene->gridLines.size(), QStringLiteral("line")), shownPath(path)));
}

// Replaces the points of the scene's external-solver model, matches them again and writes the
// matched nodes to projections.dat in the data folder. It creates no model itself: without one the
// action ends with a warning before the chosen file is read.
void kyWinMain::onActionLoadPoints()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    const QString path = prompts().openFileName(this, tr("Load points"), dataPath(), tr("(*.xyz);All Files (*)"));
    if (path.isEmpty())
        return;
    kyCfemModel* model = scene->cfemModel;
    if (!model) {
        prompts().warning(this, tr("Read CFEM"), tr("The project has no external-solver model"));
        return;
    }
    // The points are read whole before the model's points are replaced: a
    // file that does not read changes nothing.
    QVector<kyV3d> points;
    QVector<QString> names;
    QString why;
    if (!kyCfemPointsReader::read(path, &points, &names, &why)) {
        prompts().warning(this, tr("Read points"), tr("Cannot read the points: ") + why);
        noteFailure(tr("Read points") + QStringLiteral(": ") + why);
        return;
    }
    model->points = points;
    model->pointNames = names;
    // Matches, projections and result node ids were derived from the previous points. They are
    // emptied before matchPoints runs, so that nothing of the old set is paired with the new one.
    model->matchedPoints.clear();
    model->projections.clear();
    model->resultNodeIds.clear();
    // A negative result means that no point was left unmatched; otherwise it is the index of a
    // point, 0 included, which is why the test is >= 0. An unmatched point only gives a warning:
    // the new points stay and the projections are still written.
    const int unmatched = model->matchPoints();
    if (unmatched >= 0)
        prompts().warning(this, tr("Read CFEM"),
                              tr("Point ") + model->pointName(unmatched) + tr(" cannot be projected"));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const QString projections = dataPath() + QStringLiteral("/projections.dat");
    QString error;
    // The table is formed in memory first, so a failure to form it never reaches the file on disk.
    // In that case writeFile is not called and error stays empty, and the general text below takes
    // its place.
    if (!model->writeMatchedNodes(buffer) || !kySafeFileWriter::writeFile(projections, buffer.data(), &error)) {
        if (error.isEmpty())
            error = tr("Cannot write ") + projections;
        prompts().warning(this, tr("Read CFEM"), error);
        noteFailure(error);
    }
}

// Takes effect only when the file gives a vector of non-zero length and the scene has a current
// stage; otherwise the stage keeps its file name and gravity.
void kyWinMain::onActionGravityLoad()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    const QString path = prompts().openFileName(this, tr("Open file list for gravity load "), dataPath(),
                                                tr("Model Files (*.dat);;All Files (*)"));
    if (path.isEmpty())
        return;
    int code = 0;
    QString why;
    const kyV3d gravity = scene->loadGravityFile(path, &code, &why);
    kyStage* stage = scene->currentStagePtr();
    // The length serves as the success test: (0, 0, -9.8) has length 9.8 and is accepted, while
    // (0, 0, 0) is handled as a failed load even if no reason was given.
    if (gravity.length() > 0.0f && stage) {
        stage->setGravityLoadFile(path);
        stage->gravity = gravity;
        rebuildStageTree();
        reportDone(tr("Gravity load of the current stage read from %1").arg(shownPath(path)));
        return;
    }
    // The reader's own reason comes before the lack of a stage, so only one of the two is shown.
    QString text = tr("Error: gravity couldn't be uploaded");
    if (!why.isEmpty())
        text += QStringLiteral("\r\n") + why;
    else if (!stage)
        text += QStringLiteral("\r\n") + tr("The project has no current stage");
    prompts().warning(this, tr("Read gravityfile"), text);
}

void kyWinMain::onActionExportNet()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    const QString path = prompts().saveFileName(this, tr("Export net..."), projectFolder,
                                                tr("CalcNet Files (*.net);;All Files (*)"));
    if (path.isEmpty())
        return;
    // Set before the export runs, so a failed export also moves the folder in which the next net
    // or contact dialog starts.
    projectFolder = QFileInfo(path).absolutePath();
    // The failure text below is built from errorDetail, which other actions use too; clearing it
    // keeps an older message out of this one.
    errorDetail.clear();
    QStringList written;
    if (!scene->exportNet(path, &written)) {
        const QString text = tr("Cannot write ") + errorDetail;
        prompts().warning(this, tr("Export net"), text);
        noteFailure(text);
        return;
    }
    reportDone(tr("Net of %1 written to %2").arg(counted(written.size(), QStringLiteral("part")), shownFiles(written)));
}

void kyWinMain::onActionExportContact()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    const QString chosen = prompts().saveFileName(this, tr("Export contact zone..."), projectFolder,
                                                  tr("CalcNet Files (*.jac);;All Files (*)"));
    if (chosen.isEmpty())
        return;
    // The contact-node table goes to the ".jac" file, the set identifiers of
    // its bulk data to the companion file beside it.
    QString why;
    // The name actually written is derived from the chosen one. The export, the companion's name
    // and the final message all use the derived name, so they agree.
    const QString jac = kyModelExchange::contactZoneName(chosen);
    if (!kyModelExchange::exportContactZone(*scene, jac, &why)) {
        prompts().warning(this, tr("Export contact zone"), why);
        noteFailure(why);
        return;
    }
    reportDone(tr("Contact zone written to %1").arg(shownFiles({jac, kyNetScene::contactSetIdFileName(jac)})));
}

void kyWinMain::onActionExportHoleInd()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    const QString path
        = prompts().saveFileName(this, tr("Save file with ids"), QString(), tr("Model Files (*.txt);;All Files (*)"));
    if (path.isEmpty())
        return;
    // With no net set or no current net the text is empty, and the file is still written, without
    // content.
    const kyCalcNet* net = scene->netSet ? scene->netSet->currentNet() : nullptr;
    const QByteArray text = net ? kyModelExchange::holeIdText(*scene, *net) : QByteArray();
    QString error;
    if (!kySafeFileWriter::writeFile(path, text, &error)) {
        prompts().warning(this, tr("Export node indices for holes"), error);
        noteFailure(error);
        return;
    }
    reportDone(tr("Node indices of the holes written to %1").arg(shownPath(path)));
}

// Reads the chosen file as a model, puts it into the scene and then merges the contact data of the
// given kind. The order matters: the scene's old model is deleted only after the new file has been
// read, so a refused file leaves it in place.
void kyWinMain::mergeBulkData(int kind)
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    const QString path
        = prompts().openFileName(this, tr("Open bdf file"), bdfFolder, tr("Model Files (*.bdf);;All Files (*)"));
    if (path.isEmpty())
        return;
    bdfFolder = QFileInfo(path).absolutePath();
    forceRepaint();

    // The file read as a model becomes the scene's external-solver model. A
    // file that does not read as one is refused: nothing is written, and one
    // box names the file and says why.
    // A refusal is titled by the action that was refused; "merge BDF"
    // titles the merge done.
    const QString refused = kind == kyModelExchange::ContactConstraints ? tr("Add contact MPC to bdf file")
                                                                        : tr("Add contact forces to bdf file");
    auto* bdf = new kyBdfModel;
    QStringList inputs;
    if (!bdf->loadFile(path)) {
        // The message is copied out before the model that holds it is deleted.
        const QString why = bdf->errorMessage().trimmed();
        delete bdf;
        const QString text = tr("%1 cannot be read as a bulk-data model; nothing was written.").arg(shownPath(path))
                             + (why.isEmpty() ? QString() : QStringLiteral("\n") + why);
        prompts().warning(this, refused, text);
        noteFailure(refused + QStringLiteral(": ") + text);
        return;
    }
    // Collects the file names the reader recorded, which the merge receives along with the chosen
    // path.
    if (bdf->reader)
        for (int i = 0; i < bdf->reader->fileNames.size(); ++i)
            inputs << bdf->reader->fileNameAt(i);
    auto* cfem = new kyCfemModel;
    cfem->setBdfModel(bdf);
    // The earlier model goes together with its points, names and matches, so points loaded before
    // a merge have to be loaded again. The replacement happens before the merge, and a merge that
    // fails leaves the new model in the scene.
    delete scene->cfemModel;
    scene->cfemModel = cfem;
    // The same object that was handed to the new external-solver model, seen as read-only; it has
    // to stay alive until the merge returns.
    const kyBdfModel* model = bdf;

    const auto mergeKind = kyModelExchange::MergeKind(kind);
    QString output, why;
    if (!kyModelExchange::merge(*scene, path, mergeKind, model, inputs, &output, &why)) {
        prompts().warning(this, refused, why);
        noteFailure(refused + QStringLiteral(": ") + why);
        return;
    }
    // The box names the output path the merge filled in, not the path that was opened.
    prompts().information(this, tr("merge BDF"),
                          (mergeKind == kyModelExchange::ContactConstraints
                               ? tr("MPC for contact nodes are added to BDF file")
                               : tr("Forces for contact nodes are added to BDF file"))
                              + QStringLiteral("\n") + shownPath(output));
}

void kyWinMain::onActionContactBDF()
{
    // The enum value passes through an int parameter and is cast back to MergeKind inside, so only
    // values of that enum may be given.
    mergeBulkData(kyModelExchange::ContactConstraints);
}

void kyWinMain::onActionContactForces()
{
    mergeBulkData(kyModelExchange::ContactForces);
}
