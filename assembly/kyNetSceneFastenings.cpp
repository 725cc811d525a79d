// Fastening files (".slv" hole lists), fastener commands on the holes of a
// part, and the two texts the main window writes from the current stage: the
// ".slv" list and the per-part table for spreadsheets.

#include "kyNetScene.h"

#include "kyFixtureTerm.h"
#include "kyHoleTerm.h"
#include "kyStage.h"

#include "common/kyErrorTexts.h"
#include "common/kyInputFile.h"
#include "common/kyLocal8Bit.h"
#include "common/kyMainServices.h"
#include "common/kyPassedOver.h"
#include "common/kyPromptService.h"
#include "common/kySessionLog.h"

#include <QApplication>
#include <QDialog>
#include <QStringList>

namespace {

kyNetScene::DefaultFastenerDialogRunner defaultFastenerDialogRunner = nullptr;

bool isSlvSeparator(char c)
{
    return c == ';' || c == ' ' || c == '\t' || c == ',' || c == '\n' || c == '\r';
}

// The hole numbers of a ".slv" text with the line each stands on (from 1):
// every field that is a decimal integer within the range of int, in file
// order; other fields are skipped (and collected in skipped with their line).
QVector<QPair<int, int>> slvHoleNumbers(const QByteArray& text, kyPassedOver& skipped)
{
    QVector<QPair<int, int>> numbers;
    const int end = text.indexOf('\0') >= 0 ? text.indexOf('\0') : text.size();
    int line = 1;
    int i = 0;
    while (i < end) {
        while (i < end && isSlvSeparator(text.at(i))) {
            // A line ends at LF, CR LF or a lone CR.
            if (text.at(i) == '\n' || (text.at(i) == '\r' && (i + 1 >= end || text.at(i + 1) != '\n')))
                ++line;
            ++i;
        }
        const int start = i;
        while (i < end && !isSlvSeparator(text.at(i)))
            ++i;
        if (i == start)
            continue;
        const QByteArray field = text.mid(start, i - start);
        const int sign = (field.at(0) == '-' || field.at(0) == '+') ? 1 : 0;
        bool allDigits = sign < field.size();
        for (int k = sign; k < field.size() && allDigits; ++k)
            allDigits = field.at(k) >= '0' && field.at(k) <= '9';
        bool ok = false;
        const int number = allDigits ? field.toInt(&ok, 10) : 0;
        if (ok)
            numbers.append({number, line});
        else
            skipped.add(QStringLiteral("\"%1\" (line %2)").arg(QString::fromLatin1(field.left(40))).arg(line));
    }
    return numbers;
}

// Without a dialog of its own the step goes through the prompt service: the
// unattended service answers at once (with "accepted", a result other than
// the dialog's finish), an interactive one without the dialog gives "rejected".
int runDefaultFastenerDialog(kyNetScene* scene)
{
    if (defaultFastenerDialogRunner)
        return defaultFastenerDialogRunner(scene);
    if (kyPromptService::isUnattended() && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QDialog standIn(mainServices().dialogParent());
        standIn.setWindowTitle(QStringLiteral("Default fasteners"));
        return prompts().exec(&standIn);
    }
    return prompts().exec(nullptr);
}

void writeTableLine(QByteArray& out, const QString& line)
{
    out += kyToLocal8Bit(line);
    out += "\r\n";
}

} // namespace

void kyNetScene::setDefaultFastenerDialogRunner(DefaultFastenerDialogRunner runner)
{
    defaultFastenerDialogRunner = runner;
}

int kyNetScene::runDefaultFastenerDialog(kyNetScene* scene)
{
    return ::runDefaultFastenerDialog(scene);
}

bool kyNetScene::hasDefaultFastenerDialog()
{
    return defaultFastenerDialogRunner != nullptr;
}

bool kyNetScene::readSlvFile(const QString& path)
{
    lastFasteningLoad = FasteningLoad();
    QByteArray text;
    if (kyInputFile::readAll(path, kyInputFile::holeListBytes, text, &lastReadError) != kyInputFile::Ok) {
        sessionLog.writeLine(lastReadError + QStringLiteral(". Nothing is installed."));
        setErrorDetail(path);
        return false;
    }
    // What is passed over is said, not dropped in silence.
    kyPassedOver notNumbers(path, QStringLiteral("field that is no hole number"),
                            QStringLiteral("fields that are no hole number"));
    const QVector<QPair<int, int>> listed = slvHoleNumbers(text, notNumbers);
    text.clear();
    // Each hole is fastened once, in the order of its first number: a
    // number met again would only put the same fastener in again.
    kyPassedOver noHole(path, QStringLiteral("hole number that names no hole of the %1").arg(holes.size()),
                        QStringLiteral("hole numbers that name no hole of the %1").arg(holes.size()));
    kyPassedOver again(path, QStringLiteral("hole number listed before"), QStringLiteral("hole numbers listed before"));
    QVector<int> numbers;
    QVector<bool> seen(holes.size(), false);
    for (const QPair<int, int>& entry : listed) {
        const int b = entry.first;
        const QString item = QStringLiteral("%1 (line %2)").arg(b).arg(entry.second);
        if (b < 0 || b >= holes.size()) {
            noHole.add(item);
        } else if (seen.at(b)) {
            again.add(item);
        } else {
            seen[b] = true;
            numbers.append(b);
        }
    }
    // What was passed over is one message, which the caller says with the
    // outcome of the install; the session log has it at once.
    QStringList passed;
    for (const kyPassedOver* kind : {&notNumbers, &noHole, &again})
        if (!kind->isEmpty())
            passed << kind->summary();
    lastFasteningLoad.passedOver = notNumbers.count() + noHole.count() + again.count();
    if (!passed.isEmpty()) {
        lastFasteningLoad.passedOverText = shownPath(path) + QStringLiteral(": ") + passed.join(QStringLiteral("; "));
        sessionLog.writeLine(lastFasteningLoad.passedOverText);
    }

    if (!allHolesHaveDefaultFasteners()) {
        const int result = runDefaultFastenerDialog(this);
        if (result != 0 || !allHolesHaveDefaultFasteners()) {
            prompts().message(mainServices().dialogParent(), kyPromptService::Warning,
                              QStringLiteral("Warning"),
                              QStringLiteral("Please assign default fasteners"), kyPromptService::Ok,
                              kyPromptService::Ok);
            return false;
        }
    }

    for (int b : numbers) {
        kyHoleTerm* hole = holeAt(b);
        if (!hole)
            continue;
        const kyThroughConnectionTerm* prototype = fixtureLibrary.findByName(hole->defaultFastenerName());
        if (!prototype) {
            sessionLog.writeLine(QStringLiteral("Hole #%1: its default fastener %2 is not in the fastening library.")
                                     .arg(b)
                                     .arg(hole->defaultFastenerName()));
            return false;
        }
        // The fastener that sits in this hole is the one replaced, never
        // another fastener of the stage that happens to share its name.
        if (kyThroughConnectionTerm* old = hole->installedFixture) {
            if (old->type == kyTERM_FASTENER) {
                ++lastFasteningLoad.replaced;
                const int position = indexOfStageTerm(old);
                if (position >= 0)
                    removeStageTermAt(position);
                else
                    hole->installedFixture = nullptr;  // a link left from another stage
                sessionLog.writeLine(
                    QStringLiteral("Hole #%1 already had FFE. It is replaced by slv file data.").arg(b));
            } else {
                sessionLog.writeLine(
                    QStringLiteral("Hole #%1 holds a fixture that is not a fastener. It is kept.").arg(b));
                ++lastFasteningLoad.kept;
            }
        }
        if (installFixtureInHole(prototype, b))
            ++lastFasteningLoad.installed;
    }
    return true;
}

int kyNetScene::runFastenerCommand(int partIndex, const QStringList& holeNames, const QString& fixtureName,
                                   bool remove, bool& warnings)
{
    warnings = false;
    const kyFixtureTerm* prototype = nullptr;
    if (!remove) {
        const kyThroughConnectionTerm* p = fixtureLibrary.findByName(fixtureName);
        if (!p || !p->isHoleFixture())
            return 0;
        prototype = static_cast<const kyFixtureTerm*>(p);
    }
    auto log = [&warnings](const QString& line) {
        sessionLog.writeLine(line);
        warnings = true;
    };
    auto removeFixtureOf = [this](kyHoleTerm* hole) {
        const int position = indexOfStageTerm(hole->installedFixture);
        return position >= 0 && removeStageTermAt(position, false);
    };

    int count = 0;
    for (const QString& name : holeNames) {
        bool matched = false;
        for (int h = 0; h < holes.size(); ++h) {
            kyHoleTerm* hole = holes.at(h);
            if (hole->name != name || !hole->partIndices.contains(partIndex))
                continue;
            matched = true;
            if (remove) {
                if (!hole->installedFixture) {
                    log(QStringLiteral("The hole ") + name + QStringLiteral(" is already empty."));
                } else if (removeFixtureOf(hole)) {
                    ++count;
                } else {
                    log(QStringLiteral("Cannot remove fixture from the hole ") + name);
                }
                continue;
            }
            if (hole->installedFixture) {
                log(QStringLiteral("Some fixture is already installed in the hole ") + name
                    + QStringLiteral(". This fixture is replaced by new one."));
                removeFixtureOf(hole);
            }
            if (prototype->diameter <= hole->size) {
                if (installFixtureInHole(prototype, h))
                    ++count;
            } else {
                log(QStringLiteral("Cannot install fixture because its diameter is larger than the diameter of the hole ")
                    + name);
            }
        }
        if (!matched)
            log(QStringLiteral("Cannot find a hole with name ") + name + QStringLiteral(" for the part ")
                + getPartName(partIndex));
    }
    return count;
}

QByteArray kyNetScene::slvText() const
{
    QByteArray out;
    for (int i = 0; i < holes.size(); ++i) {
        const kyThroughConnectionTerm* f = holes.at(i)->installedFixture;
        if (f && f->type == kyTERM_FASTENER)
            out += QByteArray::number(i) + ' ';
    }
    return out;
}

QByteArray kyNetScene::fastenerTableText() const
{
    QByteArray out;
    writeTableLine(out, QStringLiteral("Full number of installed fixtures;%1").arg(stageTermCount()));
    writeTableLine(out, QStringLiteral("Full number of holes;%1").arg(holes.size()));
    writeTableLine(out, QString());

    const int partCount = qMin(project.partCount, int(maxParts));
    for (int p = 0; p < partCount; ++p) {
        writeTableLine(out, QStringLiteral("Part:;") + getPartName(p));
        // Fixture names in the order of the first hole through the part that
        // holds one.
        QStringList names;
        for (const kyHoleTerm* hole : holes) {
            const kyThroughConnectionTerm* f = hole->installedFixture;
            if (f && f->isHoleFixture() && hole->partIndices.contains(p) && !names.contains(f->name))
                names.append(f->name);
        }
        int fixtures = 0;
        for (const QString& name : names) {
            writeTableLine(out, QStringLiteral("Fixture name:;") + name);
            for (const kyHoleTerm* hole : holes) {
                const kyThroughConnectionTerm* f = hole->installedFixture;
                if (f && f->isHoleFixture() && f->name == name && f->partIndices.contains(p)) {
                    writeTableLine(out, QStringLiteral(";") + hole->name);
                    ++fixtures;
                }
            }
        }
        writeTableLine(out, QStringLiteral("Num of fixtures:;%1").arg(fixtures));
        writeTableLine(out, QStringLiteral("Empty holes:"));
        int empty = 0;
        for (const kyHoleTerm* hole : holes) {
            if (!hole->installedFixture && hole->partIndices.contains(p)) {
                writeTableLine(out, QStringLiteral(";") + hole->name);
                ++empty;
            }
        }
        writeTableLine(out, QStringLiteral("Num of empty holes:; %1").arg(empty));
        writeTableLine(out, QString());
    }
    return out;
}
