// The scene's stages: the stages file and the stage operations.

#include "kyNetScene.h"

#include "kyClampTerm.h"
#include "kyFixtureTerm.h"
#include "kyHoleTerm.h"
#include "common/kyRecordReader.h"
#include "common/kyRecordWriter.h"
#include "kyStage.h"

#include "calculation/kyCalcNetSet.h"
#include "common/kyInputFile.h"
#include "gaps/kyGravityList.h"
#include "common/kyMainServices.h"
#include "common/kySafeFileWriter.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace {
// Current byte, empty name, term count, part count, empty load file, gravity.
constexpr int minimumStageRecord = 1 + 5 + 4 + 4 + 5 + 12;
} // namespace

bool kyNetScene::writeStages(const QString& givenPath)
{
    QString path = givenPath;
    if (path.isEmpty()) {
        const QString fileName = QFileInfo(projectFilePath).fileName();
        path = mainServices().dataPath() + "/" + fileName.left(fileName.size() - 4)
            + "_stages.bin";
        project.operationStagesFile = path;
    }
    return kySafeFileWriter::writeFile(path, stagesFileBytes());
}

QByteArray kyNetScene::stagesFileBytes(bool withResults)
{
    // Only the current results of the project as saved are written as
    // results: the values they give at the current stage's clamps. A clamp
    // that holds another value (of results out of date or calculated with
    // inputs the files do not keep, of another stage, of none) is written as
    // not computed, its value in the scene left as it is.
    const bool current = withResults && resultsOfTheSavedProject();
    if (current)
        refreshTermValues();
    const kyStage* shown = currentStagePtr();
    const quint64 stamp = netSet ? netSet->resultsStamp() : 0;
    QVector<QPair<kyClampTerm*, float>> held;
    for (kyStage* stage : stages)
        for (kyThroughConnectionTerm* term : stage->terms()) {
            auto* clamp = dynamic_cast<kyClampTerm*>(term);
            if (!clamp || (current && stage == shown && clamp->valueStamp == stamp))
                continue;
            held.append({clamp, clamp->result});
            clamp->result = kyThroughConnectionTerm::notComputed;
        }
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    kyRecordWriter head;
    head.writeInt32(stages.size());
    out.write(head.bytes());
    for (const kyStage* stage : stages)
        stage->write(&out);
    for (const auto& h : held)
        h.first->result = h.second;
    return bytes;
}

int kyNetScene::readStages(const QString& path)
{
    if (path.isEmpty())
        return 1;
    QFile file;
    if (kyInputFile::open(file, path, kyInputFile::stagesFileBytes, &lastReadError) != kyInputFile::Ok)
        return 1;
    // Read into a list of its own; the scene takes the stages only when the
    // whole file has read.
    QVector<kyStage*> read;
    bool ok = true;
    int count = 0;
    if (file.size() > 0) {
        kyRecordReader r(&file);
        count = r.readCount(minimumStageRecord);
        ok = r.ok();
        if (!ok)
            lastReadError = QStringLiteral("%1: the stage count does not fit the file's length").arg(shownPath(path));
        for (int i = 0; ok && i < count; ++i) {
            std::unique_ptr<kyStage> stage(new kyStage);
            if (!stage->read(&file)) {
                ok = false;
                lastReadError = QStringLiteral("%1: stage record %2 of %3 is short or not valid")
                                    .arg(shownPath(path))
                                    .arg(i + 1)
                                    .arg(count);
                break;
            }
            read.append(stage.release());
        }
    }
    file.close();
    if (!ok) {
        qDeleteAll(read);
        return 1;
    }
    const int first = stages.size();
    int current = -1;
    for (int i = 0; i < read.size(); ++i) {
        renumberForDeletedHoles(*read.at(i));
        appendStage(read.at(i));
        if (read.at(i)->current)
            current = first + i;
    }
    if (current >= 0) {
        currentStage = current;
        relinkHolesToStage();
        // The current stage's gravity-load list gives the nets their gravity
        // matrices and the stage its vector again. A list that cannot be
        // used leaves the stage its recorded vector and is said: the
        // calculation would otherwise run without gravity.
        kyStage* stage = stages.at(current);
        if (!stage->gravityLoadFile().isEmpty()) {
            int code = kyGravityList::Ok;
            QString why;
            const kyV3d gravity = loadGravityFile(stage->gravityLoadFile(), &code, &why);
            if (code == kyGravityList::Ok)
                stage->gravity = gravity;
            else
                noteUnreadCompanion(why);
        }
    }
    return 0;
}

void kyNetScene::setCurrentStage(int index)
{
    for (int i = 0; i < stages.size(); ++i)
        stages.at(i)->current = (i == index);
    currentStage = index;
    setCalcOutdated(true);
}

kyStage* kyNetScene::createStage(const QString& name)
{
    kyStage* stage = new kyStage;
    stage->name = name;
    appendStage(stage);
    setCurrentStage(stages.size() - 1);
    for (int p = 0; p < project.partCount; ++p)
        stage->parts.append(p);
    // The new stage is empty: no hole may keep pointing at a fixture of the
    // stage that was current before.
    relinkHolesToStage();
    return stage;
}

void kyNetScene::deleteStage(int index)
{
    if (index < 0 || index >= stages.size())
        return;
    delete stages.takeAt(index);
    setCurrentStage(stages.isEmpty() ? -1 : 0);
    relinkHolesToStage();
}

void kyNetScene::copyStage(int index)
{
    if (index < 0 || index >= stages.size())
        return;
    const kyStage* source = stages.at(index);
    kyStage* stage = new kyStage;
    stage->name = source->name;
    stage->copyTermsFrom(source->terms());
    stage->parts = source->parts;
    stage->setGravityLoadFile(source->gravityLoadFile());
    stage->gravity = source->gravity;
    appendStage(stage);
}

kyStage* kyNetScene::currentStagePtr() const
{
    return (currentStage >= 0 && currentStage < stages.size()) ? stages.at(currentStage) : nullptr;
}

void kyNetScene::relinkHolesToStage()
{
    for (kyHoleTerm* h : holes)
        h->installedFixture = nullptr;
    const kyStage* stage = currentStagePtr();
    if (!stage)
        return;
    for (kyThroughConnectionTerm* t : stage->terms()) {
        if (!t->isHoleFixture())
            continue;
        kyHoleTerm* hole = holeAt(static_cast<kyFixtureTerm*>(t)->holeIndex);
        if (hole)
            hole->installedFixture = t;
    }
}
