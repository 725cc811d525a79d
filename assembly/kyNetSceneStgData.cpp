// Gap data files run through the stencils: measured values of the master
// points, sample by sample, interpolated into folders of initial-gap files.

#include "kyNetScene.h"

#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kyInputFile.h"
#include "common/kyLocal8Bit.h"
#include "common/kyMainServices.h"
#include "common/kyOwnFile.h"
#include "common/kyPromptService.h"
#include "common/kySafeFileWriter.h"
#include "common/kySessionLog.h"
#include "common/kyTextLines.h"
#include "gaps/kyStencil.h"
#include "gaps/kyStgGapValue.h"

#include <QDir>
#include <QRegularExpression>

#include <functional>

namespace {

// The file's non-empty lines (split at CR and LF), each with its number
// in the file from 1 (a CR LF pair ends one line); false when the file
// cannot be read, said in why and the session log.
bool readLines(const QString& path, QStringList& lines, QVector<int>& numbers, QString& why)
{
    QByteArray bytes;
    if (kyInputFile::readAll(path, kyInputFile::stgFileBytes, bytes, &why) != kyInputFile::Ok) {
        sessionLog.writeLine(why);
        return false;
    }
    const QString text = kyFromLocal8Bit(bytes);
    lines.clear();
    numbers.clear();
    kyTextLines all(text);
    QStringRef line;
    // Empty lines are left out of both lists together, so the same index belongs to the same line
    // in each. A text of "1 2", an empty line and "3 4" gives two entries, numbered 1 and 3.
    while (all.next(line))
        if (!line.isEmpty()) {
            lines.append(line.toString());
            numbers.append(all.number());
        }
    return true;
}

// The values of a line: its tokens up to the first one that is refused
// (refused: that token's position from 1 and text).
QVector<float> lineValues(const QString& line, int* refusedAt = nullptr, QString* refused = nullptr)
{
    QVector<float> values;
    const QStringList tokens = line.split(QRegularExpression(QStringLiteral("[ \t]")), Qt::SkipEmptyParts);
    for (const QString& token : tokens) {
        float v = 0.0f;
        if (!parseStgGapValue(token, v)) {
            // Each accepted token has added one value, so the size plus one is the position of the
            // refused token. If the second of three tokens is refused, values holds one entry,
            // refusedAt becomes 2 and the third token is not looked at. Without a refusal both
            // outputs keep what the caller put in.
            if (refusedAt)
                *refusedAt = values.size() + 1;
            if (refused)
                *refused = token;
            break;
        }
        values.append(v);
    }
    return values;
}

bool dataError(const QString& text)
{
    prompts().message(mainServices().dialogParent(), kyPromptService::Warning, QStringLiteral("Error"), text,
                      kyPromptService::Ok | kyPromptService::Cancel, kyPromptService::NoButton);
    return false;
}

} // namespace

// Takes one value per master point, stencil after stencil: stencils with 4 and 6 master points
// need 10 values, the first 4 of them for the first stencil. The count is checked before any point
// is changed. line counts from 0 and serves only the message.
bool kyNetScene::setStgValuesStandard(const QVector<float>& values, int line)
{
    int total = 0;
    for (const kyStencil* s : stencils)
        total += s->masterIndices.size();
    if (values.size() != total)
        return dataError(QStringLiteral("Line ") + QString::number(line + 1)
                         + QStringLiteral(" contains wrong amount of values, please correct the data file"));
    const kyInterpolationSettings settings = interpolationSettings();
    int v = 0;
    for (kyStencil* s : stencils) {
        for (int i = 0; i < s->masterIndices.size(); ++i) {
            // p is a copy, so the new value takes effect only when setMasterPoint has put it back.
            kyStgPoint p = s->masterPoint(i);
            p.value = values.at(v++);
            s->setMasterPoint(i, p);
        }
        s->rebuildInterpolation(&settings);
    }
    return true;
}

// Accepts M values or M - 4, where M is the number of master points of the A/B stencil. The
// shorter form is widened first, so that one size check serves both, and refused values leave the
// stencil as it was. An abStencil outside the list is refused with the same message.
bool kyNetScene::setStgValuesAB(const QVector<float>& values, int abStencil, int line)
{
    const QString error = QStringLiteral("Lines ") + QString::number(line + 1) + QStringLiteral(" and ")
                          + QString::number(line + 2)
                          + QStringLiteral(" contain wrong amount of values, please correct the data file");
    if (abStencil < 0 || abStencil >= stencils.size())
        return dataError(error);
    kyStencil* s = stencils.at(abStencil);
    const int M = s->masterIndices.size();
    QVector<float> w = values;
    const int L = values.size();
    if (L == M - 4 && L >= 2) {
        // The first and last master point of each half take their
        // neighbour's value.
        const int h = L / 2;
        // With 8 values v0 to v7 for 12 master points h is 4, and the result is v0 v0 v1 v2 v3 v3
        // v4 v4 v5 v6 v7 v7. Each insert shifts what follows it, which is why the middle positions
        // are h + 1 and h + 2, while the values are read from the unchanged input.
        w.insert(0, values.at(0));
        w.insert(h + 1, values.at(h - 1));
        w.insert(h + 2, values.at(h));
        w.append(values.at(L - 1));
    }
    if (w.size() != M)
        return dataError(error);
    for (int j = 0; j < M; ++j) {
        kyStgPoint p = s->masterPoint(j);
        p.value = w.at(j);
        s->setMasterPoint(j, p);
    }
    const kyInterpolationSettings settings = interpolationSettings();
    s->rebuildInterpolation(&settings);
    return true;
}

// Every stencil except abStencil counts as C/D, in list order; with abStencil outside the list
// that is all of them. Count and layout are checked over all of these before the first one is
// changed.
bool kyNetScene::setStgValuesCD(const QVector<float>& values, int abStencil, int line)
{
    QVector<kyStencil*> cd;
    int total = 0;
    bool threeC = true;
    for (int i = 0; i < stencils.size(); ++i)
        if (i != abStencil) {
            cd.append(stencils.at(i));
            total += stencils.at(i)->masterIndices.size();
            threeC = threeC && stencils.at(i)->masterIndices.size() >= 3;
        }
    // Every C/D stencil has its three C points first; one with fewer master
    // points cannot take the line's layout.
    if (values.size() != total || !threeC)
        return dataError(QStringLiteral("Lines from ") + QString::number(line + 1) + QStringLiteral(" to ")
                         + QString::number(line + 2)
                         + QStringLiteral(" contain wrong amount of values, please correct the data file"));
    const int C = cd.size();
    const kyInterpolationSettings settings = interpolationSettings();
    // The C values of all stencils come first, and the D values follow in one run. Two stencils
    // with 5 and 4 master points need 9 values: the first takes 0 to 2 and 6 to 7, the second
    // takes 3 to 5 and 8.
    int dOffset = 3 * C;
    for (int p = 0; p < C; ++p) {
        kyStencil* s = cd.at(p);
        for (int i = 0; i < s->masterIndices.size(); ++i) {
            kyStgPoint point = s->masterPoint(i);
            point.value = i < 3 ? values.at(3 * p + i) : values.at(dOffset++);
            s->setMasterPoint(i, point);
        }
        s->rebuildInterpolation(&settings);
    }
    return true;
}

// Mode 0 takes one line per sample for all stencils, 1 two lines for A/B, 2 two lines for C/D, 3
// four lines with A/B before C/D, and 4 two lines from each of two files. Returns 1 for a mode out
// of range or a file not read or not chosen, 3 for refused data, 4 when a folder or file cannot be
// made and 5 without stencils. The stencils' own master points serve as working space during the
// run.
int kyNetScene::readStgData(const QString& path, void (*progress)(int, int), int mode, int abStencil)
{
    // Has to start empty, because the result at the end is judged by whether a text was put in
    // here.
    lastReadError.clear();
    lastStgDataSamples = 0;
    QStringList lines;
    QVector<int> numbers;
    if (mode < 0 || mode > 4 || !readLines(path, lines, numbers, lastReadError))
        return 1;
    if (stencils.isEmpty())
        return 5;

    QStringList second;
    QVector<int> secondNumbers;
    QString secondPath;
    if (mode == 4) {
        secondPath = prompts().openFileName(mainServices().dialogParent(),
                                            QStringLiteral("Open File with Gaps for Stg Points..."),
                                            mainServices().dataPath(),
                                            QStringLiteral("Txt files ( *.txt);;All Files (*)"));
        if (secondPath.isEmpty() || !readLines(secondPath, second, secondNumbers, lastReadError))
            return 1;
        // Sample s starts at index 2 * s in both lists, so the two files need equally many
        // non-empty lines.
        if (second.size() != lines.size()) {
            lastReadError = QStringLiteral("Number of A/B and C/D gaps don't match, please correct the data files")
                            + QStringLiteral("\r\n%1: %2 lines, %3: %4 lines")
                                  .arg(shownPath(path))
                                  .arg(lines.size())
                                  .arg(shownPath(secondPath))
                                  .arg(second.size());
            return 3;
        }
    }

    // Every sample is read and checked before anything is written or
    // changed: a refused file leaves no folder and no file.
    int masters = 0;
    for (const kyStencil* s : stencils)
        masters += s->masterIndices.size();
    const int abMasters = abStencil >= 0 && abStencil < stencils.size() ? stencils.at(abStencil)->masterIndices.size()
                                                                        : -1;
    int cdMasters = 0;
    bool threeC = true;
    for (int i = 0; i < stencils.size(); ++i)
        if (i != abStencil) {
            cdMasters += stencils.at(i)->masterIndices.size();
            threeC = threeC && stencils.at(i)->masterIndices.size() >= 3;
        }
    const int perSample = mode == 0 ? 1 : (mode == 3 ? 4 : 2);
    // Only whole samples count: 9 lines in mode 3 give 2 samples, and the ninth line is not read.
    const int samples = lines.size() / perSample;
    if (samples == 0) {
        lastReadError = QStringLiteral("%1: no sample (%2 lines, a sample takes %3)")
                            .arg(shownPath(path))
                            .arg(lines.size())
                            .arg(perSample);
        return 3;
    }
    // The values of lines at and at + 1 (one line with count 1) of a file;
    // an empty error when they are what expected allows.
    auto take = [&](const QString& file, const QStringList& from, const QVector<int>& nums, int at, int count,
                    const std::function<bool(int)>& expected, const QString& form, QVector<float>& out) {
        out.clear();
        // The values of both lines are joined and only their total number is tested, so it does
        // not matter how they are divided between the two lines. A refused token is reported
        // before any wrong count.
        for (int k = at; k < at + count; ++k) {
            int refusedAt = 0;
            QString refused;
            const QVector<float> v = lineValues(from.at(k), &refusedAt, &refused);
            if (refusedAt > 0)
                return QStringLiteral("%1, line %2: value %3 is not a gap value: %4")
                    .arg(shownPath(file))
                    .arg(nums.at(k))
                    .arg(refusedAt)
                    .arg(refused);
            out += v;
        }
        if (expected(out.size()))
            return QString();
        const QString where = count == 1 ? QStringLiteral("line %1").arg(nums.at(at))
                                         : QStringLiteral("lines %1 and %2").arg(nums.at(at)).arg(nums.at(at + 1));
        return QStringLiteral("%1, %2: %3 values; %4").arg(shownPath(file), where).arg(out.size()).arg(form);
    };
    const QString standardForm = QStringLiteral("a line holds one value per master point of the stg template (%1)")
                                     .arg(masters);
    const QString abForm = QStringLiteral("two lines hold the values of the %1 A/B master points (or %2, without "
                                          "the first and last point of each half)")
                               .arg(abMasters)
                               .arg(abMasters - 4);
    const QString cdForm = threeC ? QStringLiteral("two lines hold three C values per C/D stencil and then the D "
                                                   "values, %1 in all")
                                        .arg(cdMasters)
                                  : QStringLiteral("every C/D stencil needs three master points");
    // These tests repeat the conditions of the setters above. Keep them in step, so that data
    // accepted here is not refused later, when files are already being written.
    auto abOk = [&](int n) { return abMasters > 0 && (n == abMasters || (n == abMasters - 4 && n >= 2)); };
    auto cdOk = [&](int n) { return threeC && n == cdMasters; };
    auto standardOk = [&](int n) { return n == masters; };
    QVector<QVector<float>> values[2]; // per sample: A/B or standard, C/D
    for (int s = 0; s < samples; ++s) {
        const int first = s * perSample;
        QVector<float> a, b;
        QString error;
        switch (mode) {
        case 0:
            error = take(path, lines, numbers, first, 1, standardOk, standardForm, a);
            break;
        case 1:
            error = take(path, lines, numbers, first, 2, abOk, abForm, a);
            break;
        case 2:
            error = take(path, lines, numbers, first, 2, cdOk, cdForm, b);
            break;
        case 3:
            error = take(path, lines, numbers, first, 2, abOk, abForm, a);
            if (error.isEmpty())
                error = take(path, lines, numbers, first + 2, 2, cdOk, cdForm, b);
            break;
        default:
            error = take(path, lines, numbers, first, 2, abOk, abForm, a);
            if (error.isEmpty())
                error = take(secondPath, second, secondNumbers, first, 2, cdOk, cdForm, b);
            break;
        }
        if (!error.isEmpty()) {
            lastReadError = error;
            return 3;
        }
        // Both lists grow with every sample, with an empty entry for the half that a mode does not
        // read, so that s is a valid index in either.
        values[0].append(a);
        values[1].append(b);
    }

    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    // The name is cut at its first dot: "run.2.txt" gives "run", and with interpolation type 1 the
    // folder becomes "run_trig". The suffix keeps runs of one data file with different types
    // apart.
    const QString base = name.left(name.indexOf(QLatin1Char('.')) >= 0 ? name.indexOf(QLatin1Char('.')) : name.size());
    const QString suffix = interpolationType == 1   ? QStringLiteral("_trig")
                           : interpolationType == 2 ? QStringLiteral("_spline")
                                                    : QStringLiteral("_lin");
    // The gap folder lies in the data folder's "gaps_TEST" (never at the
    // root when no data folder is set).
    if (mainServices().dataPath().isEmpty()) {
        lastReadError = QStringLiteral("No data folder is set: the gap files have no folder (gaps_TEST).");
        return 4;
    }
    const QString folder = mainServices().dataPath() + QStringLiteral("/gaps_TEST/") + base + suffix + QLatin1Char('/');
    lastStgDataFolder = folder;
    if (!kyOwnFile::makeFolder(folder, &lastReadError))
        return 4;

    // The master values of the stencils as they are, given back at the end.
    QVector<QVector<float>> saved;
    // Kept by the index of the stencil and of the master point, so nothing in the run may add,
    // remove or reorder either before the values are given back.
    for (const kyStencil* s : stencils) {
        QVector<float> v;
        for (int i = 0; i < s->masterIndices.size(); ++i)
            v.append(s->masterPoint(i).value);
        saved.append(v);
    }

    int written = 0;
    for (int s = 0; s < samples; ++s) {
        // The product is formed in 64 bits so that many samples cannot overflow it; 4 samples
        // report 0, 63, 127 and 191.
        if (progress)
            progress(2, int(qint64(255) * s / samples));
        bool ok = true;
        const int first = s * perSample;
        switch (mode) {
        case 0:
            ok = setStgValuesStandard(values[0].at(s), first);
            break;
        case 1:
            ok = setStgValuesAB(values[0].at(s), abStencil, first);
            break;
        case 2:
            ok = setStgValuesCD(values[1].at(s), abStencil, first);
            break;
        default:
            // C/D is left alone when A/B fails. The last argument only numbers the lines in a
            // message: in mode 3 the C/D lines follow two lines later, in mode 4 they stand at the
            // same index of the second file.
            ok = setStgValuesAB(values[0].at(s), abStencil, first)
                 && setStgValuesCD(values[1].at(s), abStencil, mode == 3 ? first + 2 : first);
            break;
        }
        if (!ok)
            break;
        // Carries the sample's master values into the initial gaps of the sub-areas, which has to
        // happen before the files are written.
        interpolateGapFromStencils();
        // A sample counts as written when both its files are: the first
        // that cannot be written ends the run.
        const QString k = QString::number(written);
        const QString binary = folder + QStringLiteral("initGap") + k + QStringLiteral(".bin");
        QString why;
        if (!saveInitialGapBinary(binary, &why)) {
            lastReadError = why.isEmpty() ? QStringLiteral("Cannot write ") + binary : why;
            break;
        }
        const kyCalcNet* net = netSet ? netSet->currentNet() : nullptr;
        if (net && !net->writeGap(folder + QStringLiteral("txt_initGap") + k, true, false)) {
            lastReadError = QStringLiteral("Cannot write ")
                            + net->gapFileName(folder + QStringLiteral("txt_initGap") + k, true, false);
            break;
        }
        ++written;
    }
    lastStgDataSamples = written;
    if (!lastReadError.isEmpty())
        sessionLog.writeLine(lastReadError);

    // This is reached after a run that broke off as well. The master values come first, then each
    // stencil's interpolation, then the sub-area gaps, which are derived from the stencils again
    // and not from a saved copy.
    const kyInterpolationSettings settings = interpolationSettings();
    for (int i = 0; i < stencils.size(); ++i) {
        kyStencil* s = stencils.at(i);
        for (int j = 0; j < s->masterIndices.size() && j < saved.at(i).size(); ++j) {
            kyStgPoint p = s->masterPoint(j);
            p.value = saved.at(i).at(j);
            s->setMasterPoint(j, p);
        }
        s->rebuildInterpolation(&settings);
    }
    interpolateGapFromStencils();
    return lastReadError.isEmpty() ? 0 : 4;
}

// The bytes are formed in full before the writer is called, and its result goes to the caller
// unchanged.
bool kyNetScene::saveInitialGapBinary(const QString& path, QString* error) const
{
    return kySafeFileWriter::writeFile(path, gapBinaryBytes(true), error);
}
