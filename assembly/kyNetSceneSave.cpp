// Saving a project in place or under a new name: every file of the save is
// written as a temporary first and all replace their targets together, or
// none does.

#include "kyNetScene.h"

#include "calculation/kyPartRecord.h"
#include "common/kyErrorTexts.h"
#include "common/kyInputFile.h"
#include "common/kyMainServices.h"
#include "common/kyPromptService.h"
#include "common/kySaveTransaction.h"
#include "common/kySessionLog.h"
#include "gaps/kyStencil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <limits>

namespace {

// The path up to and including its last '/', empty when it has none.
QString folderOf(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

QString nameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The file name less its extension; the whole name when it has none.
QString baseNameOf(const QString& path)
{
    const QString name = nameOf(path);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

QString absolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// A stored name that names a file (not the bare project folder a missing
// key leaves).
bool namesFile(const QString& path)
{
    return !nameOf(path).isEmpty();
}

// The name with "n_" in front (n > 1); n == 1 gives the name. The end of the
// name stays as it is: readers tell the kinds of files by it ("_3D.", ".stl").
QString numbered(const QString& name, int n)
{
    return n <= 1 ? name : QString::number(n) + QLatin1Char('_') + name;
}

bool sameContent(const QString& a, const QString& b)
{
    // Only regular files are compared: a named pipe would block the read.
    QFile fa, fb;
    const qint64 any = std::numeric_limits<qint64>::max();
    if (kyInputFile::open(fa, a, any) != kyInputFile::Ok || kyInputFile::open(fb, b, any) != kyInputFile::Ok
        || fa.size() != fb.size())
        return false;
    constexpr qint64 piece = qint64(1) << 20;
    for (;;) {
        const QByteArray x = fa.read(piece);
        const QByteArray y = fb.read(piece);
        if (x != y)
            return false;
        if (x.isEmpty())
            return fa.atEnd() && fb.atEnd();
    }
}

bool fileHolds(const QString& path, const QByteArray& bytes)
{
    QFile f;
    return kyInputFile::open(f, path, bytes.size()) == kyInputFile::Ok && f.size() == bytes.size()
           && f.readAll() == bytes;
}

// One file of the new project: a file to copy, or bytes.
struct kyContent {
    QString file;
    QByteArray bytes;
    bool isFile() const { return !file.isEmpty(); }
};

// Places the files a save as carries into the new folder (a file already in
// that folder or below it stays where it is). A file keeps its
// name unless a different file of that name is there already (or is planned
// by the save, or is a file of the project being saved): then it takes the
// first free name "2_name", "3_name"... A file already in the folder with the
// same content is used as it is.
class kyCarriedFiles
{
public:
    kyCarriedFiles(kySaveTransaction& save, const QString& folder, const QSet<QString>& sourceFiles)
        : m_save(save), m_folder(folder), m_sourceFiles(sourceFiles)
    {
    }

    // Names the save itself writes under its own names.
    void reserve(const QString& path) { m_reserved.insert(absolute(path)); }

    // The targets for the contents, the k-th named nameFor(n, k) for the
    // first n that suits all of them; empty (with error()) when none does.
    QStringList place(const QVector<kyContent>& contents, const std::function<QString(int, int)>& nameFor)
    {
        for (const kyContent& c : contents)
            if (c.isFile() && !QFileInfo(c.file).isFile()) {
                m_error = QStringLiteral("%1: the file the project names cannot be read, so it cannot be "
                                         "carried into %2")
                              .arg(c.file, m_folder);
                m_failedFile = c.file;
                return {};
            }
        for (int n = 1; n <= 1000; ++n) {
            QStringList targets;
            QVector<bool> write;
            bool fits = true;
            for (int k = 0; k < contents.size() && fits; ++k) {
                const QString target = m_folder + nameFor(n, k);
                bool needsWrite = false;
                fits = suits(contents.at(k), target, &needsWrite);
                targets.append(target);
                write.append(needsWrite);
            }
            if (!fits)
                continue;
            for (int k = 0; k < contents.size(); ++k) {
                const QString key = absolute(targets.at(k));
                if (contents.at(k).isFile())
                    m_placed.insert(key, absolute(contents.at(k).file));
                else
                    m_placedBytes.insert(key);
                if (!write.at(k))
                    continue;
                if (contents.at(k).isFile())
                    m_save.addCopy(contents.at(k).file, targets.at(k));
                else
                    m_save.addFile(targets.at(k), contents.at(k).bytes);
            }
            return targets;
        }
        m_error = QStringLiteral("%1: no free name for this file in %2").arg(nameFor(1, 0), m_folder);
        m_failedFile = m_folder + nameFor(1, 0);
        return {};
    }

    QString carry(const QString& source)
    {
        // A file inside the new project's folder stays where it is.
        if (absolute(source).startsWith(absolute(m_folder) + QLatin1Char('/')))
            return source;
        const QString name = nameOf(source);
        const QStringList t = place({kyContent{source, {}}}, [&name](int n, int) { return numbered(name, n); });
        return t.value(0);
    }

    const QString& error() const { return m_error; }
    const QString& failedFile() const { return m_failedFile; }

private:
    bool suits(const kyContent& content, const QString& target, bool* needsWrite)
    {
        const QString key = absolute(target);
        *needsWrite = false;
        if (m_reserved.contains(key) || m_placedBytes.contains(key))
            return false;
        if (m_placed.contains(key))
            return content.isFile() && m_placed.value(key) == absolute(content.file);
        if (content.isFile() && absolute(content.file) == key)
            return true;
        const QFileInfo existing(target);
        if (existing.exists() || existing.isSymLink()) {
            if (!existing.isFile())
                return false;
            return content.isFile() ? sameContent(content.file, target) : fileHolds(target, content.bytes);
        }
        if (m_sourceFiles.contains(key))
            return false;
        *needsWrite = true;
        return true;
    }

    kySaveTransaction& m_save;
    QString m_folder;
    QSet<QString> m_sourceFiles;
    QSet<QString> m_reserved;
    QHash<QString, QString> m_placed; // target -> source
    QSet<QString> m_placedBytes;
    QString m_error;
    QString m_failedFile;
};

} // namespace

QStringList kyNetScene::projectSubFileNames(const QString& path)
{
    const QString folder = folderOf(path);
    const QString base = baseNameOf(path);
    return {base,
            folder + base + QStringLiteral("_fixinst.dat"),
            folder + base + QStringLiteral("_fastmap.dat"),
            folder + base + QStringLiteral("_fasthole.dat"),
            folder + base + QStringLiteral("_stages.bin")};
}

QString kyNetScene::lineGeometryFileOf(const QString& mesh)
{
    QString name = mesh;
    bool replaced = false;
    for (int at = name.indexOf(QLatin1String(".stl"), 0, Qt::CaseInsensitive); at >= 0;
         at = name.indexOf(QLatin1String(".stl"), at + 4, Qt::CaseInsensitive)) {
        name.replace(at, 4, QStringLiteral(".lef"));
        replaced = true;
    }
    if (!replaced)
        name += QStringLiteral(".lef");
    return name;
}

void kyNetScene::noteCompanionNotReadWhole(const QString& path)
{
    if (namesFile(path) && QFileInfo(path).isFile())
        companionsNotReadWhole.insert(absolute(path));
}

QString kyNetScene::initialGapFailure()
{
    return QStringLiteral("the initial-gap file of a net cannot be read or holds a line that does not parse");
}

int kyNetScene::formSaveInPlace(const QString& path, kyProjectDescription& d, QVector<SavedFile>& files,
                                QStringList* kept, QString* failedFile, QString* why, bool withResults)
{
    const QString folder = folderOf(path);
    const QString base = baseNameOf(path);
    files.clear();
    auto add = [&files](const QString& file, const QByteArray& bytes) { files.append({file, bytes}); };
    // Companions the open could not read whole stay as they are.
    auto keeps = [&](const QString& file) {
        if (!companionsNotReadWhole.contains(absolute(file)))
            return false;
        if (kept)
            kept->append(file);
        return true;
    };

    // The initial gaps of every net, under the project's name for them.
    QVector<InitialGapFile> gaps;
    if (!formInitialGapFiles(folder, base, gaps, withResults)) {
        *failedFile = errorDetail;
        *why = initialGapFailure();
        return 12;
    }
    for (const InitialGapFile& gap : gaps) {
        if (gap.net < d.initialGapFiles.size())
            d.initialGapFiles[gap.net] = gap.path;
        else
            d.initialGapFiles.append(gap.path);
    }
    // A companion the project does not name yet is made and named.
    if (!namesFile(d.fixtureInstalledFile))
        d.fixtureInstalledFile = folder + base + QStringLiteral("_fixinst.dat");
    if (d.fastenerHoleLinksFile.isEmpty())
        d.fastenerHoleLinksFile = folder + base + QStringLiteral("_fastHole.dat");
    if (d.operationStagesFile.isEmpty())
        d.operationStagesFile = folder + base + QStringLiteral("_stages.bin");
    if (!keeps(d.fixtureInstalledFile))
        add(d.fixtureInstalledFile, installedFixturesBytes());
    QByteArray holeMap;
    const int code = holeFastenerMapBytes(d.fasteningMapFile, &holeMap);
    if (code != 0)
        return code;
    add(d.fasteningMapFile, holeMap);
    if (!keeps(d.fastenerHoleLinksFile))
        add(d.fastenerHoleLinksFile, diameterGroupsBytes());
    const QString library = folder + QStringLiteral("fixlib.dat");
    if (!keeps(library))
        add(library, fixtureLibrary.toBytes());
    if (namesFile(d.initGapStencilFile) && !keeps(d.initGapStencilFile))
        add(d.initGapStencilFile, kyStencil::fileContent(stencils));
    for (const InitialGapFile& gap : gaps)
        add(gap.path, gap.bytes);
    if (!keeps(d.operationStagesFile))
        add(d.operationStagesFile, stagesFileBytes(withResults));
    add(path, projectFileBytes(path, d));
    return 0;
}

QByteArray kyNetScene::saveInPlaceFingerprint()
{
    // Forming the files may set the error detail; the caller's stays.
    const QString detail = errorDetail;
    kyProjectDescription d = project;
    QVector<SavedFile> files;
    QString failed, why;
    const int code = formSaveInPlace(projectFilePath, d, files, nullptr, &failed, &why, false);
    setErrorDetail(detail);
    if (code != 0)
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const SavedFile& f : files) {
        const QByteArray name = f.path.toUtf8();
        const qint64 sizes[2] = {name.size(), f.bytes.size()};
        hash.addData(reinterpret_cast<const char*>(sizes), int(sizeof sizes));
        hash.addData(name);
        hash.addData(f.bytes);
    }
    return hash.result();
}

int kyNetScene::saveProject(const QString& path, int mode)
{
    // What an interrupted save of this project left goes first, said as it
    // is done.
    kySaveTransaction::recover(path, [](const QString& line) { sessionLog.writeWarning(line); });

    const bool saveAs = mode == 1 && absolute(path) != absolute(projectFilePath);
    const QString folder = folderOf(path);
    const QString base = baseNameOf(path);
    kyProjectDescription d = project; // the names the saved project has
    kySaveTransaction save(path);
    // Recorded in the saved project's own folder, which its next open reads.
    save.setRecordRoot(folder);
    QStringList kept; // companions not read whole, kept as they are
    auto keeps = [&](const QString& file) {
        if (!companionsNotReadWhole.contains(absolute(file)))
            return false;
        kept.append(file);
        return true;
    };
    auto refuse = [](const QString& file, const QString& text) {
        sessionLog.writeLine(QStringLiteral("An error occurred during saving the project: ") + text
                             + QStringLiteral("\r\n"));
        setErrorDetail(file + QStringLiteral(" (") + text + QLatin1Char(')'));
        return 12;
    };

    // Every file of the project being saved, so that a save as never writes
    // over one of them.
    QSet<QString> sourceFiles;
    auto addSource = [&sourceFiles](const QString& f) {
        if (namesFile(f))
            sourceFiles.insert(absolute(f));
    };
    addSource(projectFilePath);
    for (int i = 0; i < project.partCount; ++i) {
        addSource(project.partFiles[i]);
        addSource(lineGeometryFileOf(project.partFiles[i]));
    }
    for (const QString& f : {project.coordinateGridFile, project.fasteningMapFile, project.fixtureInstalledFile,
                             project.fictitiousFixationsFile, project.fastenerHoleLinksFile,
                             project.initGapStencilFile, project.operationStagesFile})
        addSource(f);
    for (const QStringList* list : {&project.netStructureFiles, &project.rigidityMatrixFiles,
                                    &project.rigidityMatrix3dFiles, &project.relativeMatrixFiles,
                                    &project.netFlexFiles, &project.monitorMatrixFiles,
                                    &project.gravityMatrixFiles, &project.initialGapFiles})
        for (const QString& f : *list)
            addSource(f);

    const QString library = folder + QStringLiteral("fixlib.dat");
    if (!saveAs) {
        QVector<SavedFile> files;
        QString failed, why;
        const int code = formSaveInPlace(path, d, files, &kept, &failed, &why);
        if (!why.isEmpty())
            return refuse(failed, why);
        if (code != 0)
            return code;
        for (const SavedFile& f : files)
            save.addFile(f.path, f.bytes);
    } else {
        // The initial gaps of every net, under the project's name for them.
        QVector<InitialGapFile> gaps;
        if (!formInitialGapFiles(folder, base, gaps)) {
            const QString source = errorDetail;
            return refuse(source, initialGapFailure());
        }
        for (const InitialGapFile& gap : gaps) {
            if (gap.net < d.initialGapFiles.size())
                d.initialGapFiles[gap.net] = gap.path;
            else
                d.initialGapFiles.append(gap.path);
        }
        QByteArray holeMap;

        const QStringList names = projectSubFileNames(path);
        d.fixtureInstalledFile = names.at(1);
        d.fasteningMapFile = names.at(2);
        d.fastenerHoleLinksFile = names.at(3);
        d.operationStagesFile = names.at(4);
        kyCarriedFiles carried(save, folder, sourceFiles);
        QStringList own = {path};
        own += names.mid(1);
        own += d.initialGapFiles;
        for (const QString& f : own) {
            if (sourceFiles.contains(absolute(f)))
                return refuse(f, QStringLiteral("a file of the project being saved; Save As does not write over it"));
            carried.reserve(f);
        }
        carried.reserve(library);

        // The input files, carried into the new folder.
        auto carry = [&carried](QString& file) {
            if (!namesFile(file))
                return true;
            const QString target = carried.carry(file);
            if (target.isEmpty())
                return false;
            file = target;
            return true;
        };
        bool ok = nameOf(d.coordinateGridFile).size() <= 1 || carry(d.coordinateGridFile);
        for (QStringList* list : {&d.netStructureFiles, &d.rigidityMatrixFiles, &d.rigidityMatrix3dFiles,
                                  &d.netFlexFiles, &d.monitorMatrixFiles, &d.gravityMatrixFiles})
            for (int i = 0; ok && i < list->size(); ++i)
                ok = carry((*list)[i]);
        if (!d.absoluteDisplacements)
            for (int i = 0; ok && i < d.relativeMatrixFiles.size(); ++i)
                ok = carry(d.relativeMatrixFiles[i]);
        if (ok && !d.fictitiousFixationsFile.isEmpty())
            ok = carry(d.fictitiousFixationsFile);
        for (int i = 0; ok && i < d.partCount; ++i) {
            const kyPartRecord* record = i < partRecords.size() ? partRecords.at(i) : nullptr;
            const QString mesh = d.partFiles[i];
            if (!namesFile(mesh) || absolute(mesh).startsWith(absolute(folder) + QLatin1Char('/')))
                continue;
            QVector<kyContent> contents = {kyContent{mesh, {}}};
            if (record && record->lineGeometry && QFileInfo(lineGeometryFileOf(mesh)).isFile())
                contents.append(kyContent{lineGeometryFileOf(mesh), {}});
            const QString name = nameOf(mesh);
            const QStringList targets = carried.place(contents, [&name](int n, int k) {
                return k == 0 ? numbered(name, n) : lineGeometryFileOf(numbered(name, n));
            });
            ok = !targets.isEmpty();
            if (ok)
                d.partFiles[i] = targets.first();
        }
        // The stencils the scene holds, beside the gap files.
        if (ok && namesFile(d.initGapStencilFile)) {
            const QString name = nameOf(d.initGapStencilFile);
            const QStringList targets = carried.place({kyContent{{}, kyStencil::fileContent(stencils)}},
                                                      [&name](int n, int) { return numbered(name, n); });
            ok = !targets.isEmpty();
            if (ok)
                d.initGapStencilFile = targets.first();
        }
        if (!ok)
            return refuse(carried.failedFile(), carried.error());

        for (const InitialGapFile& gap : gaps)
            save.addFile(gap.path, gap.bytes);
        save.addFile(d.fixtureInstalledFile, installedFixturesBytes());
        const int code = holeFastenerMapBytes(d.fasteningMapFile, &holeMap);
        if (code != 0)
            return code;
        save.addFile(d.fasteningMapFile, holeMap);
        save.addFile(d.fastenerHoleLinksFile, diameterGroupsBytes());
        save.addFile(d.operationStagesFile, stagesFileBytes());
        // The library of the folder: kept where the project being saved could
        // not read it.
        if (!keeps(library))
            save.addFile(library, fixtureLibrary.toBytes());
        save.addFile(path, projectFileBytes(path, d));
    }

    if (!save.commit()) {
        sessionLog.writeLine(QStringLiteral("An error occurred during saving the project: ") + save.errorText()
                             + QStringLiteral("\r\n"));
        setErrorDetail(save.errorText());
        return 12;
    }

    // The scene now is the project under the path: a later save in place
    // writes there, never into the old folder.
    project = d;
    projectFilePath = path;
    kyPendingWrites::setHome(kyPendingWrites::rootFor(QFileInfo(path).absoluteFilePath()));
    if (saveAs)
        companionsNotReadWhole.clear();
    if (!kept.isEmpty()) {
        const QString text = QStringLiteral("These files were not read whole when the project was opened and are "
                                            "kept as they are:\n")
                             + kept.join(QLatin1Char('\n'))
                             + QStringLiteral("\nSave As writes the project's current content under new names.");
        sessionLog.writeLine(text);
        prompts().warning(mainServices().dialogParent(), QStringLiteral("Save project"), text);
    }
    return 0;
}
