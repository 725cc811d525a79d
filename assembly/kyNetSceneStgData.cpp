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
#include "gaps/kyStencil.h"
#include "gaps/kyStgGapValue.h"

#include <QDir>
#include <QRegularExpression>

namespace {

// The file's non-empty lines (split at CR and LF); false when it cannot be
// read, said in the session log.
bool readLines(const QString& path, QStringList& lines)
{
    QByteArray bytes;
    QString why;
    if (kyInputFile::readAll(path, kyInputFile::stgFileBytes, bytes, &why) != kyInputFile::Ok) {
        sessionLog.writeLine(why);
        return false;
    }
    lines = kyFromLocal8Bit(bytes).split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts);
    return true;
}

// The values of a line: its tokens up to the first one that is refused.
QVector<float> lineValues(const QString& line)
{
    QVector<float> values;
    for (const QString& token : line.split(QRegularExpression(QStringLiteral("[ \t]")), Qt::SkipEmptyParts)) {
        float v = 0.0f;
        if (!parseStgGapValue(token, v))
            break;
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
            kyStgPoint p = s->masterPoint(i);
            p.value = values.at(v++);
            s->setMasterPoint(i, p);
        }
        s->rebuildInterpolation(&settings);
    }
    return true;
}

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

int kyNetScene::readStgData(const QString& path, void (*progress)(int, int), int mode, int abStencil)
{
    QStringList lines;
    if (mode < 0 || mode > 4 || !readLines(path, lines))
        return 1;
    if (stencils.isEmpty())
        return 5;
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const QString base = name.left(name.indexOf(QLatin1Char('.')) >= 0 ? name.indexOf(QLatin1Char('.')) : name.size());
    const QString suffix = interpolationType == 1   ? QStringLiteral("_trig")
                           : interpolationType == 2 ? QStringLiteral("_spline")
                                                    : QStringLiteral("_lin");
    const QString folder = mainServices().dataPath() + QStringLiteral("/gaps_TEST/") + base + suffix + QLatin1Char('/');
    kyOwnFile::makeFolder(folder);

    // The master values of the stencils as they are, given back at the end.
    QVector<QVector<float>> saved;
    for (const kyStencil* s : stencils) {
        QVector<float> v;
        for (int i = 0; i < s->masterIndices.size(); ++i)
            v.append(s->masterPoint(i).value);
        saved.append(v);
    }

    QStringList second;
    if (mode == 4) {
        const QString other = prompts().openFileName(mainServices().dialogParent(),
                                                     QStringLiteral("Open File with Gaps for Stg Points..."),
                                                     mainServices().dataPath(),
                                                     QStringLiteral("Txt files ( *.txt);;All Files (*)"));
        if (other.isEmpty() || !readLines(other, second))
            return 1;
        if (second.size() != lines.size()) {
            dataError(QStringLiteral("Number of A/B and C/D gaps don't match, please correct the data files"));
            return 0;
        }
    }

    const int perSample = mode == 0 ? 1 : (mode == 3 ? 4 : 2);
    const int samples = lines.size() / perSample;
    int written = 0;
    for (int s = 0; s < samples; ++s) {
        if (progress)
            progress(2, int(qint64(255) * s / samples));
        bool ok = true;
        const int first = s * perSample;
        auto pair = [](const QStringList& from, int at) { return lineValues(from.at(at)) + lineValues(from.at(at + 1)); };
        switch (mode) {
        case 0:
            ok = setStgValuesStandard(lineValues(lines.at(first)), first);
            break;
        case 1:
            ok = setStgValuesAB(pair(lines, first), abStencil, first);
            break;
        case 2:
            ok = setStgValuesCD(pair(lines, first), abStencil, first);
            break;
        case 3:
            ok = setStgValuesAB(pair(lines, first), abStencil, first)
                 && setStgValuesCD(pair(lines, first + 2), abStencil, first + 2);
            break;
        default:
            ok = setStgValuesAB(pair(lines, first), abStencil, first)
                 && setStgValuesCD(pair(second, first), abStencil, first);
            break;
        }
        if (!ok)
            break;
        interpolateGapFromStencils();
        const QString k = QString::number(written);
        if (!saveInitialGapBinary(folder + QStringLiteral("initGap") + k + QStringLiteral(".bin")))
            sessionLog.writeLine(QStringLiteral("Cannot write ") + folder + QStringLiteral("initGap") + k
                                 + QStringLiteral(".bin"));
        const kyCalcNet* net = netSet ? netSet->currentNet() : nullptr;
        if (net && !net->writeGap(folder + QStringLiteral("txt_initGap") + k, true, false))
            sessionLog.writeLine(QStringLiteral("Cannot write ")
                                 + net->gapFileName(folder + QStringLiteral("txt_initGap") + k, true, false));
        ++written;
    }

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
    return 0;
}

bool kyNetScene::saveInitialGapBinary(const QString& path) const
{
    return kySafeFileWriter::writeFile(path, gapBinaryBytes(true));
}
