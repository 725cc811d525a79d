// The scene's fixture library load step and the installed-fixtures file.

#include "kyNetScene.h"

#include "kyFixtureTerm.h"
#include "kyHoleTerm.h"
#include "kyStage.h"
#include "kyTermFunctions.h"
#include "kyTextCursor.h"

#include "common/kyErrorTexts.h"
#include "common/kyMainServices.h"
#include "common/kyPromptService.h"
#include "common/kySafeFileWriter.h"
#include "common/kySessionLog.h"
#include "view3d/kyFixtureShapes.h"

#include <QBuffer>
#include <QFile>

#include <memory>

bool kyNetScene::loadFixtureModelsAndLibrary(const QString& projectPath)
{
    fixtureModelsLoaded = true;
    const float diagonal = sceneBox.isValid() ? (sceneBox.max - sceneBox.min).length() : 0.0f;
    if (!buildFixtureShapes(fixtureShapes, 0.01f * diagonal * holeScale))
        return false;
    createHoleMarkers(holeScale);
    const int slash = projectPath.lastIndexOf('/');
    const QString folder = slash >= 0 ? projectPath.left(slash + 1) : QString();
    if (fixtureLibrary.read(folder + "fixlib.dat"))
        return true;
    // A library file that is there but cannot be read is kept by the next
    // save in place; the built-in library stands in for it.
    const int before = companionsNotReadWhole.size();
    noteCompanionNotReadWhole(folder + "fixlib.dat");
    if (companionsNotReadWhole.size() > before) {
        const QString text = QStringLiteral("The fixture library ") + folder
                             + QStringLiteral("fixlib.dat cannot be read whole: the built-in library is used, and "
                                              "Save keeps the file as it is.");
        sessionLog.writeLine(text);
        prompts().warning(mainServices().dialogParent(), QStringLiteral("Files not read"), text);
    }
    return fixtureLibrary.read(kyFixtureLibrary::builtInPath());
}

bool kyNetScene::writeInstalledFixtures(const QString& path)
{
    if (!kySafeFileWriter::writeFile(path, installedFixturesBytes())) {
        setErrorDetail(path);
        return false;
    }
    return true;
}

QByteArray kyNetScene::installedFixturesBytes() const
{
    const kyStage* stage = currentStagePtr();
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    const QVector<kyThroughConnectionTerm*> terms = stage ? stage->terms()
                                                         : QVector<kyThroughConnectionTerm*>();
    out.write("numFixtures=" + QByteArray::number(terms.size()) + "\r\n");
    for (const kyThroughConnectionTerm* t : terms)
        t->writeText(&out);
    return bytes;
}

bool kyNetScene::readInstalledFixtures(const QString& path)
{
    kyStage* stage = currentStagePtr();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setErrorDetail(path);
        return false;
    }
    const qint64 size = file.size();
    QByteArray text = file.readAll();
    file.close();
    if (text.size() < size || !stage)
        return false;
    text.append(QByteArray(8, '\0'));

    kyTextCursor c(text.constData());
    if (!c.key("numFixtures"))
        return false;
    const int n = c.integer();
    if (n < 0 || n > size)
        return false;
    if (holes.isEmpty() && n != 0)
        return false;

    // Every block is parsed before the stage changes, so a broken file adds
    // nothing.
    QVector<kyThroughConnectionTerm*> read;
    for (int i = 0; i < n; ++i) {
        const int kind = readTermKind(c.position());
        // Holes come from the hole definitions only.
        if (kind < 0 || kind == kyTERM_HOLE) {
            qDeleteAll(read);
            return false;
        }
        std::unique_ptr<kyThroughConnectionTerm> term(createTerm(kind));
        const char* rest = nullptr;
        if (!term->readText(c.position(), &rest)) {
            qDeleteAll(read);
            return false;
        }
        c.setPosition(rest);
        term->index = i;
        read.append(term.release());
    }

    int replaced = 0;
    int dropped = 0;
    for (kyThroughConnectionTerm* term : read) {
        stage->addTerm(term);
        if (!term->isHoleFixture())
            continue;
        kyFixtureTerm* fixture = static_cast<kyFixtureTerm*>(term);
        kyHoleTerm* hole = holeAt(fixture->holeIndex);
        if (hole) {
            if (hole->installedFixture) {
                const int position = indexOfStageTerm(hole->installedFixture);
                if (position >= 0)
                    removeStageTermAt(position);
                hole->installedFixture = nullptr;
                sessionLog.writeLine(QStringLiteral("Hole #%1 already had FFE. It is replaced by file data.")
                                         .arg(fixture->holeIndex));
                ++replaced;
            }
            hole->installedFixture = fixture;
            fixture->subAreaIndex = hole->subAreaIndex;
        } else {
            sessionLog.writeLine(QStringLiteral("FFE #%1 (%2) names hole #%3, which does not exist. It is dropped.")
                                     .arg(fixture->index)
                                     .arg(fixture->name)
                                     .arg(fixture->holeIndex));
            const int last = stage->termCount() - 1;
            if (stiffness > 0.0f)
                updateStencilForTerm(last);
            stage->removeTermAt(last);
            ++dropped;
        }
    }
    QStringList lines;
    if (replaced > 0)
        lines << QStringLiteral("Some FFE were replaced. See log file for details.");
    if (dropped > 0)
        lines << QStringLiteral("%1 FFE named no existing hole and were dropped. See log file for details.")
                     .arg(dropped);
    if (!lines.isEmpty())
        prompts().message(mainServices().dialogParent(), kyPromptService::Warning,
                          QStringLiteral("Warning"), lines.join('\n'), kyPromptService::Ok,
                          kyPromptService::Ok);
    return true;
}

