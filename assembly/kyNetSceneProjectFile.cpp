// The project file (".kvr"): reading it into a new scene and writing it back.

#include "kyNetScene.h"

#include "kyPartRecord.h"

#include "common/kyErrorTexts.h"
#include "common/kyLocal8Bit.h"
#include "common/kyMainServices.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

// The error box shown by the reader for a malformed project file.
constexpr int projectFormatErrorCode = 129;

// The tokens of a project file, read in order.
class kyProjectTokens
{
public:
    explicit kyProjectTokens(const QStringList& tokens) : m_tokens(tokens) {}

    bool atEnd() const { return m_pos >= m_tokens.size(); }
    int remaining() const { return m_tokens.size() - m_pos; }
    // The next token without consuming it; empty at the end.
    QString peek(int ahead = 0) const { return m_tokens.value(m_pos + ahead); }
    QString next() { return atEnd() ? QString() : m_tokens.at(m_pos++); }
    bool nextIs(const char* key)
    {
        if (peek() != QLatin1String(key))
            return false;
        ++m_pos;
        return true;
    }
    int nextInt()
    {
        bool ok = false;
        const int v = next().toInt(&ok);
        return ok ? v : 0;
    }
    float nextReal()
    {
        bool ok = false;
        const float v = next().toFloat(&ok);
        return ok ? v : 0.0f;
    }

private:
    QStringList m_tokens;
    int m_pos = 0;
};

bool isInteger(const QString& token)
{
    bool ok = false;
    token.toInt(&ok);
    return ok;
}

QString fileNameOf(const QString& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

} // namespace

int kyNetScene::readProjectFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    QByteArray bytes = file.readAll();
    file.close();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    static const QRegularExpression separators(QStringLiteral("[ \\t=,\\n\\r]+"));
    const QStringList list = kyFromLocal8Bit(bytes).split(separators, Qt::SkipEmptyParts);
    if (list.isEmpty())
        return 1;
    kyProjectTokens t(list);

    // A format error: the detail names the file and the shared box shows it.
    auto formatError = [&path](int code, bool report) {
        if (report) {
            setErrorDetail(path);
            showErrorCodeMessage(projectFormatErrorCode);
        }
        return code;
    };
    // Counts taken from the file must fit in the tokens that follow.
    auto countFits = [&t](qint64 count, int tokensEach) {
        return count >= 0 && count * tokensEach <= t.remaining();
    };

    kyProjectDescription& d = project;

    // 1. Parts.
    if (!t.nextIs("NumParts"))
        return formatError(4, true);
    const int partCount = t.nextInt();
    if (partCount < 0 || partCount > kyProjectDescription::maxParts || !countFits(partCount, 2))
        return formatError(4, true);
    if (isInteger(t.peek()))
        firstBulkDataId = t.nextInt();
    for (int k = 0; k < partCount; ++k) {
        kyPartRecord* record = new kyPartRecord(t.next());
        record->kind = kyPartRecord::PART;
        record->number = k;
        d.partNames[k] = record->name();
        d.partFiles[k] = t.next();
        if (t.peek().contains(QLatin1String(".lef"))) {
            t.next();
            record->lineGeometry = true;
        }
        if (t.nextIs("Free")) {
            record->setMotionWord(QStringLiteral("Free"));
            freePartIndex = k;
        }
        if (t.nextIs("Rigid"))
            record->setMotionWord(QStringLiteral("Rigid"));
        partRecords.append(record);
    }
    d.partCount = partCount;

    // 2. Assemblies and 3. sub-area part sets: a name, the count key, the
    // member count and the member names.
    auto readGroups = [&](int kind, const char* countKey, int count) -> bool {
        for (int a = 0; a < count; ++a) {
            kyPartRecord* record = new kyPartRecord(t.next());
            record->kind = kind;
            record->number = a;
            if (!t.nextIs(countKey)) {
                delete record;
                return false;
            }
            const int k = t.nextInt();
            if (!countFits(k, 1)) {
                delete record;
                return false;
            }
            const int self = partRecords.size();
            for (int m = 0; m < k; ++m) {
                const int part = partIndexByName(t.next());
                if (part < 0)
                    continue;
                record->members.append(part);
                if (kind == kyPartRecord::ASSEMBLY)
                    partRecords.at(part)->members.append(self);
                else
                    partRecords.at(part)->groups.append(self);
            }
            partRecords.append(record);
        }
        return true;
    };

    if (!t.nextIs("AssemblyNumber"))
        return formatError(4, true);
    d.assemblyCount = t.nextInt();
    if (!countFits(d.assemblyCount, 3))
        return formatError(4, true);
    if (!readGroups(kyPartRecord::ASSEMBLY, "NumPartsInAssembly", d.assemblyCount))
        return 4;

    if (!t.nextIs("SubAreaNumber"))
        return formatError(4, true);
    d.subAreaCount = t.nextInt();
    if (!countFits(d.subAreaCount, 3))
        return formatError(4, true);
    if (!readGroups(kyPartRecord::SUBAREA, "NumPartsInSubArea", d.subAreaCount))
        return 4;

    // 4. Displacement mode, with the ignored entries around it.
    if (t.nextIs("MappingInfo"))
        t.next();
    if (!t.nextIs("DispCalc"))
        return 4;
    const QString mode = t.next();
    if (mode == QLatin1String("Absolute"))
        d.absoluteDisplacements = true;
    else if (mode == QLatin1String("Relative"))
        d.absoluteDisplacements = false;
    else
        return 4;
    if (t.nextIs("BaseNetStructure"))
        t.next();

    // 5. Nets.
    if (!t.nextIs("NetNumber"))
        return formatError(4, true);
    d.netCount = t.nextInt();
    if (!countFits(d.netCount, 4))
        return formatError(4, true);
    int matrixCount = 0;
    for (int net = 0; net < d.netCount; ++net) {
        if (!t.nextIs("CalcNetStructure"))
            return 4;
        d.netStructureFiles.append(t.next());
        if (t.nextIs("NumMatrices"))
            matrixCount = t.nextInt();
        else if (net == 0)
            matrixCount = countFreeBodies();
        if (matrixCount < 0)
            return formatError(4, true);

        if (d.absoluteDisplacements) {
            int notPlain = 0;
            for (qint64 pair = 0; pair < 2 * qint64(matrixCount); ++pair) {
                const QString key = t.peek();
                if (key.isEmpty() || key.contains(QLatin1String("InitialGap")))
                    break;
                t.next();
                const QString value = t.next();
                if (key.contains(QLatin1String("RigidityMatrix"))) {
                    if (value.contains(QLatin1String("FixedPart"))) {
                        ++notPlain;
                        // The part name follows the prefix, possibly with "_3D"
                        // or another suffix after its last "_". The full name
                        // is tried first, so a part whose own name holds "_"
                        // stays fixed after a save and reopen.
                        QString name = value.mid(9);
                        int part = partIndexByName(name);
                        if (part < 0) {
                            QString cut = value;
                            const int underscore = cut.lastIndexOf('_');
                            if (underscore > 0)
                                cut.truncate(underscore);
                            part = partIndexByName(cut.mid(9));
                        }
                        if (part >= 0 && !fixedParts.contains(part))
                            fixedParts.append(part);
                    } else if (value.contains(QLatin1String("_3D"))) {
                        ++notPlain;
                        d.rigidityMatrix3dFiles.append(value);
                    } else {
                        d.rigidityMatrixFiles.append(value);
                    }
                } else if (key.contains(QLatin1String("NetFlex"))) {
                    if (!value.contains(QLatin1String("FixedPart")))
                        d.netFlexFiles.append(value);
                } else {
                    return formatError(4, true);
                }
            }
            netPlainMatrixCounts.append(matrixCount - notPlain);
        } else {
            if (!countFits(qint64(matrixCount) + 1, 2))
                return formatError(4, true);
            for (int pair = 0; pair < matrixCount; ++pair) {
                t.next();
                d.relativeMatrixFiles.append(t.next());
            }
            t.next();
            d.rigidityMatrixFiles.append(t.next());
            netPlainMatrixCounts.append(matrixCount);
        }

        if (!t.nextIs("InitialGap"))
            return formatError(4, true);
        d.initialGapFiles.append(t.next());
        int monitors = 0;
        while (t.peek().contains(QLatin1String("MonitorMatrix"))) {
            t.next();
            d.monitorMatrixFiles.append(t.next());
            ++monitors;
        }
        int gravities = 0;
        while (t.peek().contains(QLatin1String("GravityMatrix"))) {
            t.next();
            d.gravityMatrixFiles.append(t.next());
            ++gravities;
        }
        d.monitorMatrixCounts.append(monitors);
        d.gravityMatrixCounts.append(gravities);
    }

    // 6. Companion files and settings, in any order, keys found by containment.
    d.fictitiousFixationsFile.clear();
    d.fastenerHoleLinksFile.clear();
    struct FileKey {
        const char* key;
        QString* file;
    };
    const FileKey fileKeys[] = {
        {"FictitiousFixations", &d.fictitiousFixationsFile},
        {"FasteningMap", &d.fasteningMapFile},
        {"FixtureInstalled", &d.fixtureInstalledFile},
        {"CoordinateGrid", &d.coordinateGridFile},
        {"FastenerHoleLinks", &d.fastenerHoleLinksFile},
        {"InitGapStencil", &d.initGapStencilFile},
        {"OperationStages", &d.operationStagesFile},
    };
    while (!t.atEnd()) {
        const QString token = t.next();
        if (t.atEnd())
            break; // a key without value
        bool matched = false;
        for (const FileKey& fk : fileKeys) {
            if (token.contains(QLatin1String(fk.key))) {
                *fk.file = t.next();
                matched = true;
                break;
            }
        }
        if (matched)
            continue;
        if (token.contains(QLatin1String("QuadTolerance"))) {
            quadTolerance.x = t.nextReal();
            quadTolerance.y = t.atEnd() ? 10.0f : t.nextReal();
            quadTolerance.z = t.atEnd() ? 1.0f : t.nextReal();
        } else if (token.contains(QLatin1String("Stiffness"))) {
            stiffness = t.nextReal();
        }
    }

    // 7. Every net's ordinary rigidity files must be there.
    qint64 plainTotal = 0;
    for (int c : netPlainMatrixCounts)
        plainTotal += c;
    if (d.absoluteDisplacements && plainTotal > d.rigidityMatrixFiles.size())
        return formatError(3, true);

    // 8. File names become full paths in the project's folder.
    int slash = path.lastIndexOf('/');
    if (slash < 0)
        slash = path.lastIndexOf('\\');
    const QString folder = path.left(slash + 1);
    auto prefix = [&folder](QString& name) { name.prepend(folder); };
    auto prefixAt = [&folder](QStringList& list, int i) {
        if (i >= 0 && i < list.size())
            list[i].prepend(folder);
    };
    for (int k = 0; k < d.partCount; ++k)
        prefix(d.partFiles[k]);
    prefix(d.coordinateGridFile);
    int offset = 0;
    for (int net = 0; net < d.netCount; ++net) {
        prefixAt(d.netStructureFiles, net);
        prefixAt(d.initialGapFiles, net);
        const int plain = netPlainMatrixCounts.value(net);
        if (d.absoluteDisplacements) {
            for (int j = offset; j < offset + plain; ++j) {
                prefixAt(d.rigidityMatrixFiles, j);
                prefixAt(d.netFlexFiles, j);
                prefixAt(d.rigidityMatrix3dFiles, j);
            }
        } else {
            for (int j = offset; j < offset + plain; ++j)
                prefixAt(d.relativeMatrixFiles, j);
            prefixAt(d.rigidityMatrixFiles, net);
        }
        offset += plain;
    }
    for (QString& f : d.monitorMatrixFiles)
        prefix(f);
    for (QString& f : d.gravityMatrixFiles)
        prefix(f);
    prefix(d.fasteningMapFile);
    prefix(d.fixtureInstalledFile);
    for (QString* f : {&d.fictitiousFixationsFile, &d.fastenerHoleLinksFile,
                       &d.initGapStencilFile, &d.operationStagesFile})
        if (!f->isEmpty())
            prefix(*f);
    return 0;
}

int kyNetScene::writeProjectFile(const QString& path, const QStringList& names) const
{
    const kyProjectDescription& d = project;
    QString text;
    auto line = [&text](const QString& s) { text += s + QStringLiteral("\r\n"); };
    auto real = [](float v) { return QString::number(double(v), 'g', 6); };

    line(QStringLiteral("NumParts = %1, %2").arg(d.partCount).arg(firstBulkDataId));
    for (int k = 0; k < d.partCount && k < kyProjectDescription::maxParts; ++k) {
        const QString mesh = fileNameOf(d.partFiles[k]);
        QString s = d.partNames[k] + QLatin1Char(' ') + mesh;
        const kyPartRecord* record = k < partRecords.size() ? partRecords.at(k) : nullptr;
        if (record && record->lineGeometry)
            s += QLatin1Char(' ') + QString(mesh).replace(QLatin1String(".stl"), QLatin1String(".lef"));
        // The motion words are written back so that a free or rigid part stays so.
        if (k == freePartIndex || (record && record->motionWord() == QLatin1String("Free")))
            s += QStringLiteral(" Free");
        if (record && record->motionWord() == QLatin1String("Rigid"))
            s += QStringLiteral(" Rigid");
        line(s);
    }
    line(QString());

    auto writeGroups = [&](int kind, const QString& countKey, const QString& memberKey, int count) {
        line(countKey + QStringLiteral(" = ") + QString::number(count));
        for (int a = 0; a < count; ++a) {
            const kyPartRecord* record = nullptr;
            for (const kyPartRecord* r : partRecords)
                if (r->kind == kind && r->number == a) {
                    record = r;
                    break;
                }
            if (!record)
                continue;
            line(record->name());
            line(memberKey + QStringLiteral(" = ") + QString::number(record->members.size()));
            QString members;
            for (int m : record->members)
                if (m >= 0 && m < partRecords.size())
                    members += partRecords.at(m)->name() + QStringLiteral(", ");
            line(members);
        }
    };
    writeGroups(kyPartRecord::ASSEMBLY, QStringLiteral("AssemblyNumber"),
                QStringLiteral("NumPartsInAssembly"), d.assemblyCount);
    writeGroups(kyPartRecord::SUBAREA, QStringLiteral("SubAreaNumber"),
                QStringLiteral("NumPartsInSubArea"), d.subAreaCount);

    line(d.absoluteDisplacements ? QStringLiteral("DispCalc = Absolute")
                                 : QStringLiteral("DispCalc = Relative"));
    line(QStringLiteral("NetNumber = %1").arg(d.netCount));

    // Each net names its own ordinary matrix files as they were read (one per
    // free body in a consistent project), then one entry per fixed part.
    const int passes = d.rigidityMatrix3dFiles.isEmpty() ? 1 : 2;
    const QString base = names.value(0);
    int plainOffset = 0;
    int relativeOffset = 0;
    int monitorOffset = 0;
    int gravityOffset = 0;
    for (int net = 0; net < d.netCount; ++net) {
        line(QStringLiteral("CalcNetStructure = ") + fileNameOf(d.netStructureFiles.value(net)));
        const int plain = netPlainMatrixCounts.value(net, countFreeBodies());
        if (d.absoluteDisplacements) {
            line(QStringLiteral("NumMatrices = %1").arg((plain + fixedParts.size()) * passes));
            for (int pass = 0; pass < passes; ++pass) {
                const QStringList& files = pass == 0 ? d.rigidityMatrixFiles : d.rigidityMatrix3dFiles;
                for (int j = 1; j <= plain; ++j)
                    line(QStringLiteral("RigidityMatrix%1 = ").arg(j)
                         + fileNameOf(files.value(plainOffset + j - 1)));
                for (int q = 0; q < fixedParts.size(); ++q) {
                    const int part = fixedParts.at(q);
                    const QString name = part >= 0 && part < partRecords.size()
                        ? partRecords.at(part)->name() : QString();
                    line(QStringLiteral("RigidityMatrix%1 = FixedPart").arg(plain + q + 1) + name);
                }
            }
            // The flexibility files of the net's free bodies.
            for (int j = 1; j <= plain; ++j) {
                const int i = plainOffset + j - 1;
                if (i < d.netFlexFiles.size())
                    line(QStringLiteral("NetFlex%1 = ").arg(j) + fileNameOf(d.netFlexFiles.at(i)));
            }
            plainOffset += plain;
        } else {
            // A relative net: its relative matrices, then its rigidity file, as
            // the reader takes them.
            const int count = netPlainMatrixCounts.value(net);
            line(QStringLiteral("NumMatrices = %1").arg(count));
            for (int j = 0; j < count; ++j)
                line(QStringLiteral("RelativeMatrix%1 = ").arg(j + 1)
                     + fileNameOf(d.relativeMatrixFiles.value(relativeOffset + j)));
            relativeOffset += count;
            line(QStringLiteral("RigidityMatrix = ") + fileNameOf(d.rigidityMatrixFiles.value(net)));
        }
        line(QStringLiteral("InitialGap = ") + base + QStringLiteral("_initgap") + QString::number(net)
             + QStringLiteral(".dat"));
        const bool last = net == d.netCount - 1;
        const int monitors = last ? d.monitorMatrixFiles.size() - monitorOffset
                                  : d.monitorMatrixCounts.value(net);
        for (int j = 0; j < monitors && monitorOffset < d.monitorMatrixFiles.size(); ++j)
            line(QStringLiteral("MonitorMatrix%1 = ").arg(j + 1)
                 + fileNameOf(d.monitorMatrixFiles.at(monitorOffset++)));
        const int gravities = last ? d.gravityMatrixFiles.size() - gravityOffset
                                   : d.gravityMatrixCounts.value(net);
        for (int j = 0; j < gravities && gravityOffset < d.gravityMatrixFiles.size(); ++j)
            line(QStringLiteral("GravityMatrix%1 = ").arg(j + 1)
                 + fileNameOf(d.gravityMatrixFiles.at(gravityOffset++)));
    }

    line(QStringLiteral("FasteningMap = ") + fileNameOf(names.value(2)));
    line(QStringLiteral("FixtureInstalled = ") + fileNameOf(names.value(1)));
    if (names.size() > 3)
        line(QStringLiteral("FastenerHoleLinks = ") + fileNameOf(names.at(3)));
    if (!d.initGapStencilFile.isEmpty())
        line(QStringLiteral("InitGapStencil = ") + fileNameOf(d.initGapStencilFile));
    if (names.size() > 4)
        line(QStringLiteral("OperationStages = ") + fileNameOf(names.at(4)));
    const QString grid = fileNameOf(d.coordinateGridFile);
    if (grid.size() > 1)
        line(QStringLiteral("CoordinateGrid = ") + grid);
    if (!d.fictitiousFixationsFile.isEmpty())
        line(QStringLiteral("FictitiousFixations = ") + fileNameOf(d.fictitiousFixationsFile));
    line(QStringLiteral("QuadTolerance = ") + real(quadTolerance.x) + QLatin1Char(' ')
         + real(quadTolerance.y) + QLatin1Char(' ') + real(quadTolerance.z));
    if (stiffness != 0.0f)
        line(QStringLiteral("Stiffness = ") + real(stiffness));

    // Written whole: a failed write leaves the previous file in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(kyToLocal8Bit(text));
    if (!file.commit())
        return 1;
    return 0;
}
