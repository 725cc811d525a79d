// The scene's fixture library load step and the installed-fixtures file.

#include "kyNetScene.h"

#include "kyFixtureTerm.h"
#include "kyHoleTerm.h"
#include "kyStage.h"
#include "kyTermFunctions.h"
#include "kyTextCursor.h"

#include "common/kyErrorTexts.h"
#include "common/kyInputFile.h"
#include "common/kyMainServices.h"
#include "common/kyPromptService.h"
#include "common/kyScanners.h"
#include "common/kySafeFileWriter.h"
#include "common/kySessionLog.h"
#include "view3d/kyFixtureShapes.h"

#include <QFileInfo>

#include <algorithm>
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
    // The project's own library when it has one; one that is there but
    // cannot be read is reported, and the built-in library stands in.
    const QString own = folder + QStringLiteral("fixlib.dat");
    QString why;
    if (fixtureLibrary.read(own, &why))
        return true;
    // A library that is there but cannot be read is said at once and kept as
    // it is by the next save in place.
    if (QFileInfo::exists(own)) {
        noteCompanionNotReadWhole(own);
        const QString text = why + QStringLiteral("; the built-in library is used, and Save keeps the file as it is.");
        noteUnreadCompanion(text);
        sessionLog.writeLine(text);
        filesNotReadWarnings.append(text);
        prompts().warning(mainServices().dialogParent(), QStringLiteral("Files not read"), text);
    }
    return fixtureLibrary.read(kyFixtureLibrary::builtInPath());
}

bool kyNetScene::writeInstalledFixtures(const QString& path, QString* error)
{
    if (!kySafeFileWriter::writeFile(path, installedFixturesBytes(), error)) {
        setErrorDetail(path);
        return false;
    }
    return true;
}

QByteArray kyNetScene::installedFixturesBytes() const
{
    const kyStage* stage = currentStagePtr();
    return kyThroughConnectionTerm::setText(stage ? stage->terms() : QVector<kyThroughConnectionTerm*>());
}

namespace {

// Why a fixture block that breaks at `at` is refused: a line of the file
// holds a key and then its values, so a token that starts its line is a key
// that is not the one expected, any other a value that is no number.
QString brokenBlock(const char* start, const char* at, int block, int count)
{
    kyTextCursor token(at);
    const QString text = token.token();
    const QString where = QStringLiteral("fixture block %1 of %2").arg(block).arg(count);
    if (*at == '\0')
        return QStringLiteral("the file ends inside ") + where;
    const char* lineStart = at;
    while (lineStart > start && lineStart[-1] != '\n' && lineStart[-1] != '\r')
        --lineStart;
    bool firstOnLine = true;
    for (const char* p = lineStart; p < at; ++p)
        firstOnLine = firstOnLine && isScanSeparator(*p);
    if (firstOnLine)
        return QStringLiteral("%1 has \"%2\" where another line is expected").arg(where, text);
    return QStringLiteral("\"%1\" is not a number (%2)").arg(text, where);
}

} // namespace

bool kyNetScene::readInstalledFixtures(const QString& path, bool replaceStage)
{
    lastFasteningLoad = FasteningLoad();
    kyStage* stage = currentStagePtr();
    QByteArray text;
    if (kyInputFile::readAll(path, kyInputFile::installedFixturesBytes, text, &lastReadError) != kyInputFile::Ok) {
        setErrorDetail(path);
        return false;
    }
    const qint64 size = text.size();
    text.append(QByteArray(8, '\0'));
    const char* start = text.constData();
    // The line of a position of the text, counted from 1.
    auto lineAt = [&](const char* at) {
        return 1 + int(std::count(start, start + qBound<qint64>(0, at - start, size), '\n'));
    };
    auto refuse = [&](const QString& why) {
        lastReadError = QStringLiteral("%1: %2").arg(shownPath(path), why);
        return false;
    };
    auto refuseAt = [&](const char* at, const QString& why) {
        return refuse(QStringLiteral("line %1: %2").arg(lineAt(at)).arg(why));
    };
    if (!stage)
        return refuse(QStringLiteral("there is no current stage to install into"));

    kyTextCursor c(start);
    if (!c.key("numFixtures"))
        return refuseAt(c.failure(), QStringLiteral("the file does not start with \"numFixtures\""));
    const int n = c.integer();
    if (!c.numbersRead())
        return refuseAt(c.badNumber(), QStringLiteral("\"numFixtures\" is not followed by a number"));
    if (n < 0 || n > size)
        return refuseAt(c.position(),
                        QStringLiteral("\"numFixtures\" announces %1 fixtures, more than the file can hold").arg(n));
    if (holes.isEmpty() && n != 0)
        return refuse(QStringLiteral("the project has no holes to install %1 fixtures into").arg(n));

    // Every block is parsed before the stage changes, so a broken file adds
    // nothing (and takes nothing away).
    QVector<kyThroughConnectionTerm*> read;
    for (int i = 0; i < n; ++i) {
        const int kind = readTermKind(c.position());
        // Holes come from the hole definitions only.
        if (kind < 0 || kind == kyTERM_HOLE) {
            qDeleteAll(read);
            kyTextCursor at(c.position());
            at.token();
            return refuseAt(at.failure(),
                            QStringLiteral("fixture block %1 of %2 is missing or not a fixture").arg(i + 1).arg(n));
        }
        std::unique_ptr<kyThroughConnectionTerm> term(createTerm(kind));
        const char* rest = nullptr;
        if (!term->readText(c.position(), &rest)) {
            qDeleteAll(read);
            return refuseAt(rest, brokenBlock(start, rest, i + 1, n));
        }
        c.setPosition(rest);
        term->index = i;
        // In an open that deleted holes, the file names holes by their
        // positions in the definitions as read.
        if (!holesDeletedAtOpen.isEmpty() && term->isHoleFixture()) {
            kyFixtureTerm* fixture = static_cast<kyFixtureTerm*>(term.get());
            const int now = holeIndexAfterOpenDeletions(fixture->holeIndex);
            if (now < 0 && fixture->holeIndex >= 0) {
                sessionLog.writeLine(QStringLiteral("FFE #%1 (%2) sat in hole #%3, which is deleted. It is dropped.")
                                         .arg(i)
                                         .arg(fixture->name)
                                         .arg(fixture->holeIndex));
                continue;
            }
            fixture->holeIndex = now;
        }
        read.append(term.release());
    }

    if (replaceStage) {
        stage->clearTerms();
        relinkHolesToStage();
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
            const int missing = fixture->holeIndex;
            if (stiffness > 0.0f)
                updateStencilForTerm(last);
            stage->removeTermAt(last);
            // Nor does the history keep the record made for a hole that is
            // not there.
            if (!stage->history.isEmpty() && stage->history.last().holeIndex == missing)
                stage->history.removeLast();
            ++dropped;
        }
    }
    lastFasteningLoad.installed = read.size() - dropped;
    lastFasteningLoad.replaced = replaced;
    lastFasteningLoad.dropped = dropped;
    QStringList lines;
    if (replaced > 0)
        lines << QStringLiteral("Some FFE were replaced. See log file for details.");
    if (dropped > 0)
        lines << QStringLiteral("%1 FFE of %2 named no existing hole and were dropped. See log file for details.")
                     .arg(dropped)
                     .arg(path);
    if (!lines.isEmpty())
        prompts().message(mainServices().dialogParent(), kyPromptService::Warning,
                          QStringLiteral("Warning"), lines.join('\n'), kyPromptService::Ok,
                          kyPromptService::Ok);
    return true;
}

