// The model's initial gap moved into and out of gap vectors and gap binary
// files, the gap statistics file, the per-net initial-gap text files of a
// folder, and the motion groups of the parts.
//
// Gap binary file, little-endian, no header: int32 sub-area count, then per
// sub-area int32 record count and that many float32 values. A reader takes
// a file only when every count matches the model, the file holds every
// byte those counts call for and every value is a number; otherwise it
// changes nothing.

#include "kyNetScene.h"

#include "calculation/kyPartRecord.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kyInputFile.h"
#include "common/kyMainServices.h"
#include "common/kyPromptService.h"
#include "common/kySafeFileWriter.h"
#include "common/kySessionLog.h"
#include "gaps/kyGapCloudNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cmath>
#include <functional>
#include <limits>

namespace {

void appendInt32(QByteArray& out, qint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void appendFloat(QByteArray& out, float v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// Reads little-endian values from a byte block; every read past its end
// fails and sets the failed flag.
class kyLittleEndianCursor
{
public:
    explicit kyLittleEndianCursor(const QByteArray& bytes) : m_bytes(bytes) {}
    bool readInt32(qint32& v)
    {
        if (!take(4))
            return false;
        v = qFromLittleEndian<qint32>(m_bytes.constData() + m_pos - 4);
        return true;
    }
    bool readFloat(float& v)
    {
        if (!take(4))
            return false;
        v = qFromLittleEndian<float>(m_bytes.constData() + m_pos - 4);
        return true;
    }

private:
    bool take(int n)
    {
        if (m_bytes.size() - m_pos < n)
            return false;
        m_pos += n;
        return true;
    }
    const QByteArray& m_bytes;
    int m_pos = 0;
};

// The file's bytes, at most `expected` of them; false when it cannot be
// opened or is no regular file (a named pipe would block the read), and
// then the reason goes to the log.
bool readHead(const QString& fileName, qint64 expected, QByteArray& bytes, QString* why)
{
    QFile file;
    QString error;
    if (kyInputFile::open(file, fileName, std::numeric_limits<qint64>::max(), &error) != kyInputFile::Ok) {
        sessionLog.writeLine(error);
        if (why)
            *why = error;
        return false;
    }
    bytes = file.read(expected);
    return true;
}

// The gap binary layout over the sub-areas that `kept` keeps (the others
// get zeros), read whole from the file's bytes: empty, with why saying what
// is wrong where, when a count differs from the model, the file ends early
// or a value is not a finite number.
kyGapVector readGapLayout(const QVector<kySubArea>& subAreas, const std::function<bool(const kySubArea&)>& kept,
                          const QString& fileName, QString* why)
{
    int stored = 0;
    qint64 size = 4;
    for (const kySubArea& s : subAreas)
        if (kept(s)) {
            ++stored;
            size += 4 + 4 * qint64(s.gaps.size());
        }
    QByteArray bytes;
    if (!readHead(fileName, size, bytes, why))
        return kyGapVector();
    const QString file = shownPath(fileName);
    auto fail = [why](const QString& text) {
        if (why)
            *why = text;
        return kyGapVector();
    };
    auto ended = [&]() {
        return fail(QStringLiteral("%1 ends after %2 bytes; the model's %3 sub-areas need %4")
                        .arg(file)
                        .arg(bytes.size())
                        .arg(stored)
                        .arg(size));
    };
    kyLittleEndianCursor in(bytes);
    qint32 count = 0;
    if (!in.readInt32(count))
        return ended();
    if (count != stored)
        return fail(QStringLiteral("%1 holds %2 sub-areas, the model %3").arg(file).arg(count).arg(stored));
    kyGapVector gaps(subAreas.size());
    int area = 0;
    for (int i = 0; i < subAreas.size(); ++i) {
        const kySubArea& s = subAreas.at(i);
        if (!kept(s)) {
            gaps[i].fill(0.0f, s.gaps.size());
            continue;
        }
        qint32 records = 0;
        if (!in.readInt32(records))
            return ended();
        if (records != s.gaps.size())
            return fail(QStringLiteral("%1: sub-area %2 holds %3 values, the model's %4")
                            .arg(file)
                            .arg(area)
                            .arg(records)
                            .arg(s.gaps.size()));
        QVector<float>& entry = gaps[i];
        entry.resize(records);
        for (int j = 0; j < records; ++j) {
            if (!in.readFloat(entry[j]))
                return ended();
            if (!std::isfinite(entry[j]))
                return fail(QStringLiteral("%1: value %2 of sub-area %3 is not a number").arg(file).arg(j).arg(area));
        }
        ++area;
    }
    return gaps;
}

// The name of the file a gap with values that are not numbers goes to: its
// ".bin" suffix (any case) replaced by ".bad", or ".bad" appended.
QString badGapFileName(const QString& fileName)
{
    if (fileName.endsWith(QLatin1String(".bin"), Qt::CaseInsensitive))
        return fileName.left(fileName.size() - 4) + QStringLiteral(".bad");
    return fileName + QStringLiteral(".bad");
}

} // namespace

void kyNetScene::getSubAreaGaps(kyGapVector& gaps) const
{
    gaps.reserve(gaps.size() + subAreas.size());
    for (const kySubArea& s : subAreas) {
        QVector<float> entry(s.gaps.size());
        for (int j = 0; j < s.gaps.size(); ++j)
            entry[j] = s.gaps.at(j).initialGap;
        gaps.append(entry);
    }
}

bool kyNetScene::isCompleteGapVector(const kyGapVector& gaps) const
{
    if (gaps.size() != subAreas.size())
        return false;
    for (int i = 0; i < gaps.size(); ++i)
        if (gaps.at(i).size() != subAreas.at(i).gaps.size())
            return false;
    return true;
}

bool kyNetScene::setSubAreaGaps(const kyGapVector& gaps)
{
    if (!isCompleteGapVector(gaps))
        return false;
    for (int i = 0; i < gaps.size(); ++i) {
        const QVector<float>& entry = gaps.at(i);
        kySubArea& s = subAreas[i];
        for (int j = 0; j < entry.size(); ++j)
            s.gaps[j].initialGap = entry.at(j);
    }
    return true;
}

QByteArray kyNetScene::gapBinaryBytes(bool initial) const
{
    return gapBinaryBytes([this, initial](int area, int layer) {
        const kyLayerGap& g = subAreas.at(area).gaps.at(layer);
        return initial ? g.initialGap : g.gap;
    });
}

QByteArray kyNetScene::gapBinaryBytes(const std::function<float(int area, int layer)>& value) const
{
    QByteArray out;
    out.reserve(int(std::min<qint64>(gapBinarySize(), 0x7fffffff)));
    appendInt32(out, subAreas.size());
    for (int a = 0; a < subAreas.size(); ++a) {
        const int records = subAreas.at(a).gaps.size();
        appendInt32(out, records);
        for (int j = 0; j < records; ++j)
            appendFloat(out, value(a, j));
    }
    return out;
}

bool kyNetScene::saveGapToBin(const QString& fileName, bool initial, QString* writtenName, QString* error) const
{
    bool numbers = true;
    for (const kySubArea& s : subAreas)
        for (const kyLayerGap& g : s.gaps)
            if (std::isnan(initial ? g.initialGap : g.gap)) {
                numbers = false;
                sessionLog.writeLine(QStringLiteral("Error ocurred while saving gap to bin file ") + fileName
                                     + QStringLiteral(", gap value is NAN\r\n"));
            }
    // A gap with values that are not numbers is kept whole under the ".bad"
    // name, so that no tool takes it for a gap of the cloud; a file of the
    // ".bin" name stays as it was.
    const QString target = numbers ? fileName : badGapFileName(fileName);
    if (writtenName)
        *writtenName = target;
    QString why;
    if (!kySafeFileWriter::writeFile(target, gapBinaryBytes(initial), &why)) {
        if (!numbers)
            sessionLog.writeLine(why);
        if (error)
            *error = why.isEmpty() ? QStringLiteral("Cannot write the file ") + shownPath(target) : why;
        return false;
    }
    return numbers;
}

qint64 kyNetScene::gapBinarySize() const
{
    qint64 size = 4;
    for (const kySubArea& s : subAreas)
        size += 4 + 4 * qint64(s.gaps.size());
    return size;
}

kyGapVector kyNetScene::readGapBin(const QString& fileName, QString* why) const
{
    // Any letter case, as the cloud listings take "B.BIN".
    if (!fileName.endsWith(QLatin1String("bin"), Qt::CaseInsensitive)) {
        if (why)
            *why = QStringLiteral("%1: a gap file's name ends in \".bin\"").arg(shownPath(fileName));
        return kyGapVector();
    }
    if (subAreas.isEmpty()) {
        if (why)
            *why = QStringLiteral("the model has no sub-areas");
        return kyGapVector();
    }
    return readGapLayout(subAreas, [](const kySubArea&) { return true; }, fileName, why);
}

bool kyNetScene::loadGapFromBin(const QString& fileName, bool errorBox, QString* why)
{
    QString reason;
    const kyGapVector gaps = readGapBin(fileName, &reason);
    if (gaps.isEmpty()) {
        if (why)
            *why = reason;
        if (errorBox)
            prompts().critical(mainServices().dialogParent(), QStringLiteral("Error"),
                               QStringLiteral("Cannot read gap from file:") + QStringLiteral("\r\n") + shownPath(fileName)
                                   + (reason.isEmpty() ? QString() : QStringLiteral("\r\n") + reason));
        return false;
    }
    setSubAreaGaps(gaps);
    setCalcOutdated(true);
    return true;
}

bool kyNetScene::loadGapStatisticsFromBin(const QString& fileName, QString* why)
{
    if (!kyGapCloudNames::isGapFileName(fileName)) {
        if (why)
            *why = QStringLiteral("%1: a statistics file's name ends in \".bin\"").arg(shownPath(fileName));
        return false;
    }
    const kyGapVector gaps =
        readGapLayout(subAreas, [](const kySubArea& s) { return !s.parts.contains(-1); }, fileName, why);
    if (gaps.isEmpty()) {
        if (why && why->isEmpty())
            *why = QStringLiteral("the model has no sub-areas");
        return false;
    }
    setSubAreaGaps(gaps);
    setCalcOutdated(true);
    return true;
}

int kyNetScene::gapTextFileNet(const QString& name)
{
    // "initgap", an optional "_net", then the net's number: all its digits,
    // so that "initgap1" never stands for net 12.
    static const QLatin1String key("initgap");
    for (int at = name.indexOf(key); at >= 0; at = name.indexOf(key, at + 1)) {
        int i = at + key.size();
        if (name.midRef(i, 4) == QLatin1String("_net"))
            i += 4;
        int end = i;
        while (end < name.size() && name.at(end).isDigit() && end - i < 9)
            ++end;
        if (end == i || (end < name.size() && name.at(end).isDigit()))
            continue;
        return name.midRef(i, end - i).toInt();
    }
    return -1;
}

int kyNetScene::loadGapFromTxt(const QString& folder)
{
    lastReadError.clear();
    QStringList names;
    for (const QString& name :
         QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
        if (name.contains(QLatin1String("initgap")))
            names.append(name);
    const int nets = netSet ? 1 + netSet->netCount() : 0;
    if (names.size() < nets) {
        lastReadError = QStringLiteral("%1 holds %2 initial-gap files (names with \"initgap\") for %3 nets")
                            .arg(shownPath(folder))
                            .arg(names.size())
                            .arg(nets);
        return 5;
    }
    const QString map = project.fasteningMapFile;
    const QString destination = map.contains(QLatin1Char('/'))
                                    ? map.left(map.lastIndexOf(QLatin1Char('/')))
                                    : QFileInfo(projectFilePath).absolutePath();

    // A net that fails gives back the gaps and file names of the nets read
    // before it: the model is as it was.
    const QVector<kyComplexNode> nodesBefore = complexNodes;
    const QVector<kySubArea> subAreasBefore = subAreas;
    const QStringList filesBefore = project.initialGapFiles;
    QVector<QVector<int>> netAreasBefore;
    for (int i = 0; i < nets; ++i)
        netAreasBefore.append(netSet->netByIndex(i) ? netSet->netByIndex(i)->subAreas : QVector<int>());
    auto restore = [&]() {
        complexNodes = nodesBefore;
        subAreas = subAreasBefore;
        project.initialGapFiles = filesBefore;
        for (int i = 0; i < nets; ++i)
            if (kyCalcNet* net = netSet->netByIndex(i))
                net->subAreas = netAreasBefore.at(i);
    };

    QVector<QPair<QString, QString>> copies; // source, copy
    for (int i = 0; i < nets; ++i) {
        // The first file of the net, in name order: "initgap" and the
        // net's number, as the project's own files and the saved gap text
        // files ("initgap_net" and the number) are named.
        QString name;
        for (const QString& n : names)
            if (gapTextFileNet(n) == i) {
                name = n;
                break;
            }
        kyCalcNet* net = netSet->netByIndex(i);
        if (name.isEmpty() || !net) {
            restore();
            lastReadError = QStringLiteral("%1 holds no initial-gap file of net %2 (a name with \"initgap%2\" or "
                                           "\"initgap_net%2\")")
                                .arg(shownPath(folder))
                                .arg(i);
            return 6;
        }
        const QString source = QString(folder + QLatin1Char('/') + name).replace(QLatin1Char('\\'), QLatin1Char('/'));
        const int code = net->readInitialGap(source);
        if (code != 0) {
            restore();
            lastReadError = net->lastReadError.isEmpty() ? source : net->lastReadError;
            return code;
        }
        copies.append(qMakePair(source, destination + QLatin1Char('/') + name));
    }
    // The files are copied beside the project once every net has read its
    // own: a folder that fails leaves nothing behind.
    for (int i = 0; i < copies.size(); ++i) {
        const QString& copy = copies.at(i).second;
        if (!QFileInfo::exists(copy)) {
            kySafeFileWriter file(copy);
            if (!(file.open() && file.writeFileContent(copies.at(i).first) && file.commit()))
                sessionLog.writeLine(file.errorText());
        }
        while (project.initialGapFiles.size() <= i)
            project.initialGapFiles.append(QString());
        project.initialGapFiles[i] = copy;
    }
    setCalcOutdated(true);
    return 0;
}
