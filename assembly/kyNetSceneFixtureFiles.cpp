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
#include "common/kySafeFileWriter.h"
#include "common/kySessionLog.h"
#include "view3d/kyFixtureShapes.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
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
    QStringList unread;
    if (fixtureLibrary.read(own, &why, &unread)) {
        // The library is the blocks its count announces; what follows them
        // is said, and a save keeps the file as it is, so that nothing of it
        // is lost before the user has looked at it.
        if (!unread.isEmpty()) {
            noteCompanionNotReadWhole(own);
            const QString text = unread.join(QLatin1Char('\n'))
                                 + QStringLiteral("\nThe library holds the %1 prototypes read; Save keeps the file as "
                                                  "it is.")
                                       .arg(fixtureLibrary.prototypes.size());
            // The unattended box writes itself in the session log.
            if (!kyPromptService::isUnattended())
                sessionLog.writeLine(text);
            prompts().warning(mainServices().dialogParent(), QStringLiteral("Fixture library not read whole"), text);
        }
        return true;
    }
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

// A fixture installed in a hole carries copies of the hole's positions (its
// pivot and its start position on each part), which the installed-fixtures
// file records; a block whose pivot is the origin and that lists no start
// position away from it (a hand-made or library block) records none.
bool recordsPosition(const kyThroughConnectionTerm& term)
{
    if (term.pivotPosition.squaredLength() > 0.0f)
        return true;
    for (const kyV3d& p : term.startPositions)
        if (p.squaredLength() > 0.0f)
            return true;
    return false;
}

// The distance between two points, in double: coordinates near the float
// range's end (a position of 1e20 or 3e38 in a file) give a finite distance
// instead of one that overflows to inf.
double distanceBetween(const kyV3d& a, const kyV3d& b)
{
    const double dx = double(a.x) - double(b.x);
    const double dy = double(a.y) - double(b.y);
    const double dz = double(a.z) - double(b.z);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double lengthOf(const kyV3d& p)
{
    return distanceBetween(p, kyV3d(0.0f, 0.0f, 0.0f));
}

// How far the recorded positions of the term lie from the hole: the
// nearest of its pivot and its start positions (all on the hole's axis) to
// the hole's.
double distanceToHole(const kyThroughConnectionTerm& term, const kyHoleTerm& hole)
{
    double best = distanceBetween(term.pivotPosition, hole.pivotPosition);
    for (const kyV3d& h : hole.startPositions)
        best = std::min(best, distanceBetween(term.pivotPosition, h));
    for (const kyV3d& t : term.startPositions) {
        best = std::min(best, distanceBetween(t, hole.pivotPosition));
        for (const kyV3d& h : hole.startPositions)
            best = std::min(best, distanceBetween(t, h));
    }
    return best;
}

// The fixture's hole among the scene's holes by the positions the file
// records. A recorded position lies in a hole when it is within the hole's
// radius of it and nearer to it than to any other hole (within half the
// distance to the hole's nearest neighbour); the 6 digits the file keeps
// of a coordinate always count as the same place. A distance that is not a
// finite number is no match.
class kyHoleByPosition
{
public:
    explicit kyHoleByPosition(const QVector<kyHoleTerm*>& holes) : m_holes(holes) {}

    bool holds(int index, const kyThroughConnectionTerm& term)
    {
        const kyHoleTerm* hole = m_holes.value(index);
        if (!hole)
            return false;
        const double d = distanceToHole(term, *hole);
        if (!std::isfinite(d))
            return false;
        const double printed = 1e-5 * (lengthOf(term.pivotPosition) + lengthOf(hole->pivotPosition));
        if (d <= printed)
            return true;
        double reach = 0.5 * nearestOther(index);
        if (hole->size > 0.0f)
            reach = std::min(reach, 0.5 * double(hole->size));
        // A lone hole without a size has no reach beyond the printed digits.
        return std::isfinite(reach) && d <= reach;
    }

    // The hole that holds the recorded position, -1 when none does.
    int find(const kyThroughConnectionTerm& term)
    {
        int best = -1;
        double bestDistance = 0.0;
        for (int j = 0; j < m_holes.size(); ++j) {
            const double d = distanceToHole(term, *m_holes.at(j));
            if (std::isfinite(d) && (best < 0 || d < bestDistance)) {
                best = j;
                bestDistance = d;
            }
        }
        return best >= 0 && holds(best, term) ? best : -1;
    }

private:
    double nearestOther(int index)
    {
        if (m_nearest.isEmpty())
            m_nearest.fill(-1.0, m_holes.size());
        double& nearest = m_nearest[index];
        if (nearest < 0.0) {
            nearest = std::numeric_limits<double>::infinity();
            const kyV3d& p = m_holes.at(index)->pivotPosition;
            for (int j = 0; j < m_holes.size(); ++j)
                if (j != index)
                    nearest = std::min(nearest, distanceBetween(m_holes.at(j)->pivotPosition, p));
        }
        return nearest;
    }

    const QVector<kyHoleTerm*>& m_holes;
    QVector<double> m_nearest;
};

QString pointText(const kyV3d& p)
{
    return QString::number(double(p.x), 'g', 6) + QLatin1Char(' ') + QString::number(double(p.y), 'g', 6)
           + QLatin1Char(' ') + QString::number(double(p.z), 'g', 6);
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
    auto lineAt = [&](const char* at) { return kyTextCursor::lineOf(start, start + size, at); };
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
    // A count below 0 is none; a whole number too large to be read as one
    // (2^31 and more) is a count all the same, which the file cannot meet.
    const QString count = kyTextCursor::wholeNumberAt(c.numbersRead() ? c.failure() : c.badNumber());
    if (c.numbersRead() ? n < 0 : count.startsWith(QLatin1Char('-')))
        return refuseAt(c.failure(),
                        QStringLiteral("\"numFixtures\" is %1, not a number of fixtures (0 or more)").arg(count));
    if (!c.numbersRead() && count.isEmpty())
        return refuseAt(c.badNumber(), QStringLiteral("\"numFixtures\" is not followed by a number"));
    if (!c.numbersRead() || n > size)
        return refuseAt(c.failure(), QStringLiteral("\"numFixtures\" announces %1 fixtures, more than the file can hold")
                                         .arg(c.numbersRead() ? QString::number(n) : count));
    if (holes.isEmpty() && n != 0)
        return refuse(QStringLiteral("the project has no holes to install %1 fixtures into").arg(n));

    // Every block is parsed before the stage changes, so a broken file adds
    // nothing (and takes nothing away), nor writes a line to the log.
    QVector<kyThroughConnectionTerm*> read;
    QVector<int> readLines; // the line each block of read starts on
    auto refuseRead = [&](const char* at, const QString& why) {
        qDeleteAll(read);
        read.clear();
        return refuseAt(at, why);
    };
    // A block dropped is said with the file and the line it starts on.
    auto blockAt = [&](int line) { return QStringLiteral("%1: line %2: ").arg(shownPath(path)).arg(line); };
    QStringList logLines;
    kyHoleByPosition byPosition(holes);
    // A block whose name is the name of a hole names its hole by name as
    // well as by number.
    QSet<QString> holeNames;
    for (const kyHoleTerm* hole : holes)
        holeNames.insert(hole->name);
    int moved = 0;
    int gone = 0;
    int misnamed = 0;
    for (int i = 0; i < n; ++i) {
        const int kind = readTermKind(c.position());
        // Holes come from the hole definitions only.
        if (kind < 0 || kind == kyTERM_HOLE) {
            kyTextCursor at(c.position());
            at.token();
            return refuseRead(at.failure(),
                              QStringLiteral("fixture block %1 of %2 is missing or not a fixture").arg(i + 1).arg(n));
        }
        std::unique_ptr<kyThroughConnectionTerm> term(createTerm(kind));
        const char* rest = nullptr;
        if (!term->readText(c.position(), &rest))
            return refuseRead(rest, kyTextCursor::brokenBlock(start, start + size, rest,
                                                              QStringLiteral("fixture block %1 of %2").arg(i + 1).arg(n)));
        // A name longer than the file holds is refused as a typed one is,
        // never installed cut.
        const char* nameAt = nullptr;
        const QString overlong = kyThroughConnectionTerm::overlongName(c.position(), &nameAt);
        if (!overlong.isEmpty())
            return refuseRead(nameAt, QStringLiteral("fixture block %1 of %2: %3").arg(i + 1).arg(n).arg(overlong));
        const int line = [&] {
            kyTextCursor first(c.position());
            first.token();
            return lineAt(first.failure());
        }();
        c.setPosition(rest);
        term->index = i;
        if (!term->isHoleFixture()) {
            read.append(term.release());
            readLines.append(line);
            continue;
        }
        kyFixtureTerm* fixture = static_cast<kyFixtureTerm*>(term.get());
        // In an open that deleted holes, the file names holes by their
        // positions in the definitions as read.
        if (!holesDeletedAtOpen.isEmpty()) {
            const int now = holeIndexAfterOpenDeletions(fixture->holeIndex);
            if (now < 0 && fixture->holeIndex >= 0) {
                logLines << blockAt(line)
                                + QStringLiteral("FFE #%1 (%2) sat in hole #%3, which is deleted. It is dropped.")
                                      .arg(i)
                                .arg(fixture->name)
                                .arg(fixture->holeIndex);
                continue;
            }
            fixture->holeIndex = now;
        }
        const int named = fixture->holeIndex;
        // (A number that names no hole is dropped with its line when the
        // fixtures are installed.)
        if (named >= 0 && recordsPosition(*fixture)) {
            // A file written before holes were deleted (an open that
            // deleted holes off the parts renumbers the ones after them)
            // names a fixture's hole by a number that may now be another
            // hole's: the position the file records says which hole it is.
            if (!byPosition.holds(named, *fixture)) {
                const int found = byPosition.find(*fixture);
                if (found < 0) {
                    logLines << blockAt(line)
                                    + QStringLiteral("FFE #%1 (%2) sat in hole #%3 at %4; no hole is there now. It "
                                                     "is dropped.")
                                          .arg(i)
                                    .arg(fixture->name)
                                    .arg(named)
                                    .arg(pointText(fixture->pivotPosition));
                    ++gone;
                    continue;
                }
                logLines << blockAt(line)
                                + QStringLiteral("FFE #%1 (%2) named hole #%3; its hole at %4 is now hole #%5 (%6). "
                                                 "It is installed there.")
                                      .arg(i)
                                .arg(fixture->name)
                                .arg(named)
                                .arg(pointText(fixture->pivotPosition))
                                .arg(found)
                                .arg(holes.at(found)->name);
                fixture->holeIndex = found;
                ++moved;
            }
        } else if (const kyHoleTerm* hole = named >= 0 ? holeAt(named) : nullptr) {
            // Without a position only the number is left, and a number may
            // name another hole since the file was written: a block that
            // also names its hole by name goes in only where that name is.
            if (holeNames.contains(fixture->name) && hole->name != fixture->name) {
                logLines << blockAt(line)
                                + QStringLiteral("FFE #%1 (%2) records no position and names hole #%3, which is %4 "
                                                 "now. It is dropped.")
                                      .arg(i)
                                .arg(fixture->name)
                                .arg(named)
                                .arg(hole->name);
                ++misnamed;
                continue;
            }
        }
        read.append(term.release());
        readLines.append(line);
    }
    // The file ends with its last block: more blocks than its count, or
    // anything else after them, make the file one that was not written as
    // it is meant to be read, and it is refused rather than read in part.
    const char* after = c.position();
    if (const int kind = readTermKind(after); kind >= 0 && kind != kyTERM_HOLE) {
        const char* rest = nullptr;
        const int more = wholeTermBlocksFrom(
            after, size + 1, [](int k) { return k != kyTERM_HOLE; }, &rest);
        kyTextCursor at(after);
        at.token();
        const QString why = QStringLiteral("more fixture blocks follow the %1 that \"numFixtures\" announces").arg(n);
        return refuseRead(at.failure(), more > 0 ? why + QStringLiteral(" (%1 in all)").arg(n + more) : why);
    }
    const char* end = start + size;
    const char* junk = after;
    while (junk < end && (*junk == ' ' || *junk == '\t' || *junk == '\r' || *junk == '\n'))
        ++junk;
    if (junk < end)
        return refuseRead(junk, QStringLiteral("%1 follows the last of the %2 fixture blocks that \"numFixtures\" "
                                               "announces; the file should end there")
                                    .arg(kyTextCursor::shownToken(end, junk))
                                    .arg(n));
    // Two blocks for one hole: the later one is installed, as it would
    // replace the earlier; the earlier is said, not counted as installed.
    QHash<int, int> lastBlockOfHole;
    for (int k = 0; k < read.size(); ++k)
        if (read.at(k)->isHoleFixture()) {
            const int h = static_cast<const kyFixtureTerm*>(read.at(k))->holeIndex;
            if (holeAt(h))
                lastBlockOfHole[h] = k;
        }
    int superseded = 0;
    QVector<kyThroughConnectionTerm*> kept;
    QVector<int> keptLines;
    for (int k = 0; k < read.size(); ++k) {
        kyThroughConnectionTerm* term = read.at(k);
        const int h = term->isHoleFixture() ? static_cast<const kyFixtureTerm*>(term)->holeIndex : -1;
        if (lastBlockOfHole.contains(h) && lastBlockOfHole.value(h) != k) {
            const kyThroughConnectionTerm* later = read.at(lastBlockOfHole.value(h));
            logLines << blockAt(readLines.at(k))
                            + QStringLiteral("FFE #%1 (%2) names hole #%3, as the later FFE #%4 (%5) on line %6 "
                                             "does. The later one is installed.")
                                  .arg(term->index)
                            .arg(term->name)
                            .arg(h)
                                  .arg(later->index)
                                  .arg(later->name)
                                  .arg(readLines.at(lastBlockOfHole.value(h)));
            delete term;
            ++superseded;
            continue;
        }
        kept.append(term);
        keptLines.append(readLines.at(k));
    }
    read = kept;
    readLines = keptLines;
    for (const QString& line : logLines)
        sessionLog.writeLine(line);

    if (replaceStage) {
        stage->clearTerms();
        relinkHolesToStage();
    }
    int replaced = 0;
    int dropped = 0;
    for (int k = 0; k < read.size(); ++k) {
        kyThroughConnectionTerm* term = read.at(k);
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
            sessionLog.writeLine(blockAt(readLines.at(k))
                                 + QStringLiteral("FFE #%1 (%2) names hole #%3, which does not exist. It is dropped.")
                                       .arg(fixture->index)
                                     .arg(fixture->name)
                                     .arg(fixture->holeIndex));
            const int last = stage->termCount() - 1;
            const int missing = fixture->holeIndex;
            if (solveSettings.stiffness > 0.0f)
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
    lastFasteningLoad.moved = moved;
    lastFasteningLoad.gone = gone;
    lastFasteningLoad.superseded = superseded;
    lastFasteningLoad.misnamed = misnamed;
    QStringList lines;
    if (replaced > 0)
        lines << QStringLiteral("Some FFE were replaced. See log file for details.");
    if (dropped > 0)
        lines << QStringLiteral("%1 FFE of %2 named no existing hole and were dropped. See log file for details.")
                     .arg(dropped)
                     .arg(path);
    if (gone > 0)
        lines << QStringLiteral("%1 FFE of %2 sat in holes that are gone and were dropped. See log file for details.")
                     .arg(gone)
                     .arg(path);
    if (misnamed > 0)
        lines << QStringLiteral("%1 FFE of %2 record no position and name a hole by a number that is now another "
                                "hole's; they were dropped. See log file for details.")
                     .arg(misnamed)
                     .arg(path);
    if (superseded > 0)
        lines << QStringLiteral("%1 FFE of %2 name a hole that a later block of the file names too; the later one "
                                "is installed. See log file for details.")
                     .arg(superseded)
                     .arg(path);
    if (!lines.isEmpty())
        prompts().message(mainServices().dialogParent(), kyPromptService::Warning,
                          QStringLiteral("Warning"), lines.join('\n'), kyPromptService::Ok,
                          kyPromptService::Ok);
    return true;
}

