// The project file (".kvr"): reading it into a new scene and writing it back.

#include "kyNetScene.h"

#include "calculation/kyPartRecord.h"

#include "common/kyCounted.h"
#include "common/kyErrorTexts.h"
#include "common/kyFileNameBytes.h"
#include "common/kyInputFile.h"
#include "common/kyLocal8Bit.h"
#include "common/kyMainServices.h"
#include "common/kyNumberText.h"
#include "common/kySessionLog.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A project file is a short list of names; these bounds keep a damaged or
// foreign file from taking the memory of the process.
constexpr qint64 maxProjectFileBytes = kyInputFile::projectFileBytes;
constexpr qint64 maxProjectLineBytes = qint64(1) << 20;

inline bool isProjectSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '=' || c == ',' || c == '\n' || c == '\r';
}

// The tokens of a project file, read in order: the runs of bytes between the
// separators blank, TAB, "=", ",", LF and CR. Names are Latin-1; file-name
// values are decoded as UTF-8 when valid, and their bytes are kept when they
// are not plain ASCII.
class kyProjectTokens
{
public:
    kyProjectTokens(const QByteArray& text, QHash<QString, QByteArray>* fileNameBytes)
        : m_text(text), m_fileNameBytes(fileNameBytes)
    {
        for (qint64 i = 0, n = text.size(); i < n;) {
            while (i < n && isProjectSeparator(text.at(int(i))))
                ++i;
            if (i == n)
                break;
            ++m_count;
            while (i < n && !isProjectSeparator(text.at(int(i))))
                ++i;
        }
        find(0);
    }

    qint64 count() const { return m_count; }
    // The line (1-based) of the token looked at last: the one just read, or
    // the one a key test or peek looked at; at the end of the file, the line
    // of the last token.
    int line() const { return m_examinedLine; }
    bool atEnd() const { return m_index >= m_count; }
    qint64 remaining() const { return m_count - m_index; }
    // The next token without consuming it; empty at the end.
    QString peek()
    {
        examine();
        return QString::fromLatin1(m_text.constData() + m_begin, m_length);
    }
    QByteArray nextBytes()
    {
        examine();
        if (atEnd())
            return QByteArray();
        const QByteArray token = m_text.mid(m_begin, m_length);
        m_lastLine = m_beginLine;
        ++m_index;
        find(m_begin + m_length);
        return token;
    }
    QString next() { return QString::fromLatin1(nextBytes()); }
    QString fileName(const QByteArray& bytes)
    {
        const QString name = kyFileNameFromBytes(bytes);
        // Kept whole (a save in place writes the name as it was read) and by
        // the part after the last "/" (a save elsewhere writes that part).
        auto keep = [this](const QString& key, const QByteArray& raw) {
            for (char c : raw)
                if (static_cast<unsigned char>(c) >= 0x80) {
                    m_fileNameBytes->insert(key, raw);
                    return;
                }
        };
        keep(name, bytes);
        keep(name.mid(name.lastIndexOf('/') + 1), bytes.mid(bytes.lastIndexOf('/') + 1));
        return name;
    }
    QString nextFileName() { return fileName(nextBytes()); }
    bool nextIs(const char* key)
    {
        examine();
        if (atEnd() || m_length != int(qstrlen(key))
            || std::memcmp(m_text.constData() + m_begin, key, size_t(m_length)) != 0)
            return false;
        nextBytes();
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
        return ok && std::isfinite(v) ? v : 0.0f;
    }

private:
    void examine() { m_examinedLine = atEnd() ? m_lastLine : m_beginLine; }
    // Moves to the first token at or after from (never backwards).
    void find(int from)
    {
        const int n = m_text.size();
        while (from < n && isProjectSeparator(m_text.at(from))) {
            if (m_text.at(from) == '\n')
                ++m_beginLine;
            ++from;
        }
        int end = from;
        while (end < n && !isProjectSeparator(m_text.at(end)))
            ++end;
        m_begin = from;
        m_length = end - from;
    }

    const QByteArray& m_text;
    QHash<QString, QByteArray>* m_fileNameBytes;
    qint64 m_count = 0;
    qint64 m_index = 0;
    int m_begin = 0;
    int m_length = 0;
    int m_beginLine = 1;    // line of the token at m_begin
    int m_examinedLine = 1;
    int m_lastLine = 1;     // line of the last token read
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

// The line-geometry file named after the mesh file: ".stl" in any case
// becomes ".lef"; a mesh name without ".stl" gets ".lef" added, so that the
// reader recognises the entry again.
QByteArray lineGeometryName(const QByteArray& mesh)
{
    QByteArray name = mesh;
    bool replaced = false;
    for (int at = name.toLower().indexOf(".stl"); at >= 0; at = name.toLower().indexOf(".stl", at + 4)) {
        name.replace(at, 4, ".lef");
        replaced = true;
    }
    if (!replaced)
        name += ".lef";
    return name;
}

} // namespace

int kyNetScene::readProjectFile(const QString& path)
{
    // Every failure leaves in the error detail what is wrong, naming the file
    // (and the line where reading stopped); the open's caller says it, once.
    const QString shown = shownPath(path);
    auto failed = [&shown](int code, const QString& what) {
        setErrorDetail(shown + QStringLiteral(": ") + what);
        return code;
    };
    // Only a regular file of at most the bound is read: a named pipe or a
    // device in its place is refused, naming it.
    QByteArray bytes;
    QString why;
    switch (kyInputFile::readAll(path, maxProjectFileBytes, bytes, &why)) {
    case kyInputFile::Ok:
        break;
    case kyInputFile::TooLarge:
        return failed(4, QStringLiteral("the file is larger than %1 bytes, too large for a project file")
                             .arg(maxProjectFileBytes));
    default:
        // The detail says why (a named pipe or a device in place of the
        // file, a read error), naming the file.
        sessionLog.writeLine(why);
        setErrorDetail(why);
        return 1;
    }
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    // A byte-order mark that some editors put at the start is no token.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    for (int i = 0, line = 1, lineStart = 0; i <= bytes.size(); ++i) {
        if (i == bytes.size() || bytes.at(i) == '\n') {
            if (i - lineStart > maxProjectLineBytes) {
                setErrorDetail(QStringLiteral("%1, line %2: the line is longer than %3 bytes, too long for a project file")
                                   .arg(shown)
                                   .arg(line)
                                   .arg(maxProjectLineBytes));
                return 4;
            }
            ++line;
            lineStart = i + 1;
        }
    }
    projectFileNameBytes.clear();
    kyProjectTokens t(bytes, &projectFileNameBytes);
    if (t.count() == 0)
        return failed(1, QStringLiteral("the file is empty, it holds no project"));

    // A format error: the detail names the file, the line where reading
    // stopped and what is wrong there.
    auto formatError = [&shown, &t](int code, const QString& what) {
        setErrorDetail(QStringLiteral("%1, line %2: %3").arg(shown).arg(t.line()).arg(what));
        return code;
    };
    // A token as a message quotes it: at most 40 characters of it.
    auto quoted = [](const QString& token) {
        return QLatin1Char('"') + (token.size() > 40 ? token.left(40) + QChar(0x2026) : token) + QLatin1Char('"');
    };
    // The key expected next is not there: what stands in its place.
    auto keyMissing = [&](const QString& key, const QString& where = QString()) {
        const QString token = t.peek();
        const QString name = QLatin1Char('"') + key + QLatin1Char('"');
        return formatError(4, t.atEnd() ? QStringLiteral("the file ends where ") + name + QStringLiteral(" is expected")
                                              + where
                                        : name + QStringLiteral(" expected") + where + QStringLiteral(", found ")
                                              + quoted(token));
    };
    // Counts taken from the file must fit in the tokens that follow.
    auto countFits = [&t](qint64 count, qint64 tokensEach) {
        return count >= 0 && count * tokensEach <= t.remaining();
    };
    // A count that does not fit: what it announced.
    auto countWrong = [&](const char* key, qint64 count, const QString& what) {
        const QString given = QStringLiteral("\"%1 = %2\"").arg(QLatin1String(key)).arg(count);
        if (count < 0)
            return formatError(4, given + QStringLiteral(" is no count"));
        if (t.atEnd())
            return formatError(4, QStringLiteral("the file ends after ") + given + QStringLiteral(", without the ")
                                      + what + QStringLiteral(" it announces"));
        return formatError(4, QStringLiteral("the rest of the file is too short for the ") + what
                                  + QStringLiteral(" that ") + given + QStringLiteral(" announces"));
    };

    kyProjectDescription& d = project;

    // 1. Parts.
    if (!t.nextIs("NumParts"))
        return keyMissing(QStringLiteral("NumParts"), QStringLiteral(" at the start of a project file"));
    const int partCount = t.nextInt();
    if (partCount > kyProjectDescription::maxParts)
        return formatError(4, QStringLiteral("\"NumParts = %1\": a project has at most %2 parts")
                                  .arg(partCount)
                                  .arg(kyProjectDescription::maxParts));
    if (!countFits(partCount, 2))
        return countWrong("NumParts", partCount, counted(partCount, QStringLiteral("part")));
    if (isInteger(t.peek()))
        firstBulkDataId = t.nextInt();
    for (int k = 0; k < partCount; ++k) {
        kyPartRecord* record = new kyPartRecord(t.next());
        record->kind = kyPartRecord::PART;
        record->number = k;
        d.partNames[k] = record->name();
        d.partFiles[k] = t.nextFileName();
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
    // member count and the member names. A failure leaves its detail.
    auto readGroups = [&](int kind, const char* countKey, int count) -> bool {
        for (int a = 0; a < count; ++a) {
            kyPartRecord* record = new kyPartRecord(t.next());
            record->kind = kind;
            record->number = a;
            if (!t.nextIs(countKey)) {
                keyMissing(QLatin1String(countKey), QStringLiteral(" after the name ") + quoted(record->name()));
                delete record;
                return false;
            }
            const int k = t.nextInt();
            if (!countFits(k, 1)) {
                countWrong(countKey, k, counted(k, QStringLiteral("part name")));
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
        return keyMissing(QStringLiteral("AssemblyNumber"), QStringLiteral(" after the parts"));
    d.assemblyCount = t.nextInt();
    if (!countFits(d.assemblyCount, 3))
        return countWrong("AssemblyNumber", d.assemblyCount, counted(d.assemblyCount, QStringLiteral("assembly"),
                                                                     QStringLiteral("assemblies")));
    if (!readGroups(kyPartRecord::ASSEMBLY, "NumPartsInAssembly", d.assemblyCount))
        return 4;

    if (!t.nextIs("SubAreaNumber"))
        return keyMissing(QStringLiteral("SubAreaNumber"), QStringLiteral(" after the assemblies"));
    d.subAreaCount = t.nextInt();
    if (!countFits(d.subAreaCount, 3))
        return countWrong("SubAreaNumber", d.subAreaCount, counted(d.subAreaCount, QStringLiteral("sub-area")));
    if (!readGroups(kyPartRecord::SUBAREA, "NumPartsInSubArea", d.subAreaCount))
        return 4;

    // 4. Displacement mode, with the ignored entries around it.
    if (t.nextIs("MappingInfo"))
        t.next();
    if (!t.nextIs("DispCalc"))
        return keyMissing(QStringLiteral("DispCalc"), QStringLiteral(" after the sub-areas"));
    const QString mode = t.next();
    if (mode == QLatin1String("Absolute"))
        d.absoluteDisplacements = true;
    else if (mode == QLatin1String("Relative"))
        d.absoluteDisplacements = false;
    else
        return formatError(4, QStringLiteral("\"DispCalc\" is ") + quoted(mode)
                                  + QStringLiteral(", not \"Absolute\" or \"Relative\""));
    if (t.nextIs("BaseNetStructure"))
        t.next();

    // 5. Nets.
    if (!t.nextIs("NetNumber"))
        return keyMissing(QStringLiteral("NetNumber"), QStringLiteral(" after \"DispCalc\""));
    d.netCount = t.nextInt();
    if (!countFits(d.netCount, 4))
        return countWrong("NetNumber", d.netCount, counted(d.netCount, QStringLiteral("calculation net")));
    int matrixCount = 0;
    for (int net = 0; net < d.netCount; ++net) {
        if (!t.nextIs("CalcNetStructure"))
            return keyMissing(QStringLiteral("CalcNetStructure"), QStringLiteral(" to begin net %1").arg(net));
        d.netStructureFiles.append(t.nextFileName());
        if (t.nextIs("NumMatrices"))
            matrixCount = t.nextInt();
        else if (net == 0)
            matrixCount = countFreeBodies();
        if (matrixCount < 0)
            return formatError(4, QStringLiteral("\"NumMatrices = %1\" is no count").arg(matrixCount));

        if (d.absoluteDisplacements) {
            int notPlain = 0;
            for (qint64 pair = 0; pair < 2 * qint64(matrixCount); ++pair) {
                const QString key = t.peek();
                if (key.isEmpty() || key.contains(QLatin1String("InitialGap")))
                    break;
                t.next();
                // A fixed-part value names a part (Latin-1), any other a file.
                const QByteArray raw = t.nextBytes();
                const QString value = raw.contains("FixedPart") ? QString::fromLatin1(raw) : t.fileName(raw);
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
                    return formatError(4, quoted(key)
                                              + QStringLiteral(" where a \"RigidityMatrix\" or \"NetFlex\" entry of net "
                                                               "%1 or its \"InitialGap\" is expected")
                                                    .arg(net));
                }
            }
            netPlainMatrixCounts.append(matrixCount - notPlain);
        } else {
            if (!countFits(qint64(matrixCount) + 1, 2))
                return countWrong("NumMatrices", matrixCount,
                                  QStringLiteral("matrix entries of net %1").arg(net));
            for (int pair = 0; pair < matrixCount; ++pair) {
                t.next();
                d.relativeMatrixFiles.append(t.nextFileName());
            }
            t.next();
            d.rigidityMatrixFiles.append(t.nextFileName());
            netPlainMatrixCounts.append(matrixCount);
        }

        if (!t.nextIs("InitialGap"))
            return keyMissing(QStringLiteral("InitialGap"), QStringLiteral(" after the matrix entries of net %1").arg(net));
        d.initialGapFiles.append(t.nextFileName());
        int monitors = 0;
        while (t.peek().contains(QLatin1String("MonitorMatrix"))) {
            t.next();
            d.monitorMatrixFiles.append(t.nextFileName());
            ++monitors;
        }
        int gravities = 0;
        while (t.peek().contains(QLatin1String("GravityMatrix"))) {
            t.next();
            d.gravityMatrixFiles.append(t.nextFileName());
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
                *fk.file = t.nextFileName();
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
            solveSettings.stiffness = t.nextReal();
        }
    }

    // 7. Every net's ordinary rigidity files must be there.
    qint64 plainTotal = 0;
    for (int c : netPlainMatrixCounts)
        plainTotal += c;
    // (Missing entries are no fault of one line: the detail is the file.)
    if (d.absoluteDisplacements && plainTotal > d.rigidityMatrixFiles.size())
        return failed(3, QStringLiteral("the nets need %1 stiffness files (\"RigidityMatrix\" entries that name "
                                        "no fixed part and no \"_3D\" file), but the project names %2")
                             .arg(plainTotal)
                             .arg(d.rigidityMatrixFiles.isEmpty()
                                      ? QStringLiteral("none")
                                      : QStringLiteral("only %1").arg(d.rigidityMatrixFiles.size())));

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

QByteArray kyNetScene::projectFileBytes(const QString& path, const kyProjectDescription& d) const
{
    // A file in the project's folder or below it is named relative to that
    // folder, as the reader takes it; any other by its bare name.
    const QString folder = path.left(path.lastIndexOf('/') + 1);
    const QString absoluteFolder = QFileInfo(path).absolutePath() + QLatin1Char('/');
    auto relative = [&](const QString& fullPath) {
        if (!folder.isEmpty() && fullPath.startsWith(folder))
            return fullPath.mid(folder.size());
        const QString absolute = QFileInfo(fullPath).absoluteFilePath();
        if (absolute.startsWith(absoluteFolder))
            return absolute.mid(absoluteFolder.size());
        return fileNameOf(fullPath);
    };
    // Names and keys are Latin-1; a file name goes out as the bytes it was
    // read with, and a name made here as UTF-8.
    QByteArray text;
    auto line = [&text](const QByteArray& s) { text += s + "\r\n"; };
    auto latin = [](const QString& s) { return kyToLocal8Bit(s); };
    auto file = [&](const QString& fullPath) {
        const QString name = relative(fullPath);
        auto it = projectFileNameBytes.constFind(name);
        if (it != projectFileNameBytes.constEnd())
            return it.value();
        const int cut = name.lastIndexOf('/') + 1;
        it = projectFileNameBytes.constFind(name.mid(cut));
        if (it != projectFileNameBytes.constEnd())
            return name.left(cut).toUtf8() + it.value();
        return name.toUtf8();
    };
    // A key is written only with a value: an empty one would take the next
    // key as its value when the file is read.
    auto fileLine = [&](const QByteArray& key, const QString& fullPath) {
        const QByteArray name = file(fullPath);
        if (!name.isEmpty())
            line(key + " = " + name);
    };
    auto real = [](float v) { return kyShortestFloatText(v).toLatin1(); };
    auto number = [](qint64 v) { return QByteArray::number(v); };

    line("NumParts = " + number(d.partCount) + ", " + number(firstBulkDataId));
    for (int k = 0; k < d.partCount && k < kyProjectDescription::maxParts; ++k) {
        const QByteArray mesh = file(d.partFiles[k]);
        QByteArray s = latin(d.partNames[k]) + ' ' + mesh;
        const kyPartRecord* record = k < partRecords.size() ? partRecords.at(k) : nullptr;
        if (record && record->lineGeometry)
            s += ' ' + lineGeometryName(mesh);
        // The motion words are written back so that a free or rigid part stays so.
        if (k == freePartIndex || (record && record->motionWord() == QLatin1String("Free")))
            s += " Free";
        if (record && record->motionWord() == QLatin1String("Rigid"))
            s += " Rigid";
        line(s);
    }
    line(QByteArray());

    auto writeGroups = [&](int kind, const QByteArray& countKey, const QByteArray& memberKey, int count) {
        line(countKey + " = " + number(count));
        for (int a = 0; a < count; ++a) {
            const kyPartRecord* record = nullptr;
            for (const kyPartRecord* r : partRecords)
                if (r->kind == kind && r->number == a) {
                    record = r;
                    break;
                }
            if (!record)
                continue;
            line(latin(record->name()));
            line(memberKey + " = " + number(record->members.size()));
            QByteArray members;
            for (int m : record->members)
                if (m >= 0 && m < partRecords.size())
                    members += latin(partRecords.at(m)->name()) + ", ";
            line(members);
        }
    };
    writeGroups(kyPartRecord::ASSEMBLY, "AssemblyNumber", "NumPartsInAssembly", d.assemblyCount);
    writeGroups(kyPartRecord::SUBAREA, "SubAreaNumber", "NumPartsInSubArea", d.subAreaCount);

    line(d.absoluteDisplacements ? "DispCalc = Absolute" : "DispCalc = Relative");
    line("NetNumber = " + number(d.netCount));

    // Each net names its own ordinary matrix files as they were read (one per
    // free body in a consistent project), then one entry per fixed part; a
    // second pass does the same for the 3-D files. "NumMatrices" counts the
    // entries written, so a 3-D list that does not pair with the ordinary one
    // (shorter, or longer: the last net takes the rest) still reads back.
    const int passes = d.rigidityMatrix3dFiles.isEmpty() ? 1 : 2;
    int plainOffset = 0;
    int offset3d = 0;
    int relativeOffset = 0;
    int monitorOffset = 0;
    int gravityOffset = 0;
    for (int net = 0; net < d.netCount; ++net) {
        const bool last = net == d.netCount - 1;
        line("CalcNetStructure = " + file(d.netStructureFiles.value(net)));
        const int plain = std::max(0, netPlainMatrixCounts.value(net, countFreeBodies()));
        if (d.absoluteDisplacements) {
            QVector<QVector<QByteArray>> entries(passes);
            for (int pass = 0; pass < passes; ++pass) {
                QStringList files;
                if (pass == 0) {
                    files = d.rigidityMatrixFiles.mid(plainOffset, plain);
                } else {
                    const int left = std::max(0, int(d.rigidityMatrix3dFiles.size()) - offset3d);
                    const int take = last ? left : std::min(plain, left);
                    files = d.rigidityMatrix3dFiles.mid(offset3d, take);
                    offset3d += take;
                }
                for (const QString& f : files)
                    entries[pass].append(file(f));
                for (int q = 0; q < fixedParts.size(); ++q) {
                    const int part = fixedParts.at(q);
                    const QString name = part >= 0 && part < partRecords.size()
                        ? partRecords.at(part)->name() : QString();
                    entries[pass].append("FixedPart" + latin(name));
                }
            }
            qint64 total = 0;
            for (const QVector<QByteArray>& e : entries)
                total += e.size();
            line("NumMatrices = " + number(total));
            for (const QVector<QByteArray>& e : entries)
                for (int j = 0; j < e.size(); ++j)
                    line("RigidityMatrix" + number(j + 1) + " = " + e.at(j));
            // The flexibility files of the net's free bodies.
            for (int i = plainOffset; i < plainOffset + plain && i < d.netFlexFiles.size(); ++i)
                line("NetFlex" + number(i - plainOffset + 1) + " = " + file(d.netFlexFiles.at(i)));
            plainOffset += plain;
        } else {
            // A relative net: its relative matrices, then its rigidity file, as
            // the reader takes them.
            const int count = netPlainMatrixCounts.value(net);
            line("NumMatrices = " + number(count));
            for (int j = 0; j < count; ++j)
                line("RelativeMatrix" + number(j + 1) + " = "
                     + file(d.relativeMatrixFiles.value(relativeOffset + j)));
            relativeOffset += count;
            line("RigidityMatrix = " + file(d.rigidityMatrixFiles.value(net)));
        }
        line("InitialGap = " + file(d.initialGapFiles.value(net)));
        const int monitors = last ? d.monitorMatrixFiles.size() - monitorOffset
                                  : d.monitorMatrixCounts.value(net);
        for (int j = 0; j < monitors && monitorOffset < d.monitorMatrixFiles.size(); ++j)
            line("MonitorMatrix" + number(j + 1) + " = " + file(d.monitorMatrixFiles.at(monitorOffset++)));
        const int gravities = last ? d.gravityMatrixFiles.size() - gravityOffset
                                   : d.gravityMatrixCounts.value(net);
        for (int j = 0; j < gravities && gravityOffset < d.gravityMatrixFiles.size(); ++j)
            line("GravityMatrix" + number(j + 1) + " = " + file(d.gravityMatrixFiles.at(gravityOffset++)));
    }

    fileLine("FasteningMap", d.fasteningMapFile);
    fileLine("FixtureInstalled", d.fixtureInstalledFile);
    fileLine("FastenerHoleLinks", d.fastenerHoleLinksFile);
    fileLine("InitGapStencil", d.initGapStencilFile);
    fileLine("OperationStages", d.operationStagesFile);
    if (fileNameOf(d.coordinateGridFile).size() > 1)
        fileLine("CoordinateGrid", d.coordinateGridFile);
    fileLine("FictitiousFixations", d.fictitiousFixationsFile);
    line("QuadTolerance = " + real(quadTolerance.x) + ' ' + real(quadTolerance.y) + ' '
         + real(quadTolerance.z));
    if (solveSettings.stiffness != 0.0f)
        line("Stiffness = " + real(solveSettings.stiffness));
    return text;
}
