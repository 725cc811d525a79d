// Output names, bulk-data merges, the contact-zone export, the hole-id text
// and the coordinate-grid replacement of the model exchange actions.

#include "assembly/kyModelExchange.h"

#include "assembly/kyGridLine.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kyErrorTexts.h"
#include "common/kyInputFile.h"
#include "common/kyMainServices.h"
#include "common/kySafeFileWriter.h"
#include "common/kySaveTransaction.h"
#include "view3d/kyGlGeoLine.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <utility>

namespace {

// The folder text of a path as given ("" for a bare name), up to and with
// its last separator.
QString folderText(const QString& path)
{
    // A path that ends in a separator has an empty file name, so all of it comes back. Cutting by
    // length keeps the text as typed, whereas QFileInfo::path() would give "." for a bare name.
    return path.left(path.size() - QFileInfo(path).fileName().size());
}

// canonicalFilePath() resolves links but is empty for a file that does not exist, as an output not
// yet written. The cleaned absolute path then stands in, so the name can still be compared.
QString canonicalOrAbsolute(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// The files that the INCLUDE lines of a bulk-data text name, resolved
// against the folder of the file that holds them.
QStringList includedFiles(const QByteArray& text, const QString& path)
{
    // The files are only named here, not opened, so an include that is absent on disk is listed
    // too.
    QStringList files;
    const QDir folder = QFileInfo(path).absoluteDir();
    int start = 0;
    while (start < text.size()) {
        int stop = text.indexOf('\n', start);
        if (stop < 0)
            stop = text.size();
        const QByteArray line = text.mid(start, stop - start).trimmed();
        start = stop + 1;
        if (!line.toUpper().startsWith("INCLUDE"))
            continue;
        // The keyword takes seven characters. A quoted name is the text between the first two
        // quotes, or up to the line's end when the closing quote is absent. In "D:/m/wing.bdf" the
        // line "INCLUDE 'sub/p.bdf'" thus gives "D:/m/sub/p.bdf", while an absolute name stays as
        // it is.
        QByteArray name = line.mid(7).trimmed();
        const int open = name.indexOf('\'');
        if (open >= 0) {
            const int close = name.indexOf('\'', open + 1);
            name = name.mid(open + 1, close < 0 ? -1 : close - open - 1);
        }
        if (!name.trimmed().isEmpty())
            files << folder.filePath(QString::fromLocal8Bit(name.trimmed()));
    }
    return files;
}

} // namespace

QString kyModelExchange::withoutSuffix(const QString& path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    // The suffix is what follows the last dot: "m.x.bdf" has 7 characters and a suffix of 3, so 7
    // - 3 - 1 = 3 remain, "m.x". A name such as "wing." has an empty suffix and keeps its dot.
    const QString suffix = info.suffix();
    // A name that is all suffix (".bdf") keeps nothing of its name.
    const QString stem = suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1);
    return folderText(path) + stem;
}

QString kyModelExchange::mergeOutputName(const QString& input, MergeKind kind)
{
    return withoutSuffix(input)
           + (kind == ContactConstraints ? QStringLiteral("_contact.bdf") : QStringLiteral("_contForce.bdf"));
}

// Another suffix is kept and added to, not replaced: "zone.dat" becomes "zone.dat.jac", while
// "zone.JAC" stays as typed.
QString kyModelExchange::contactZoneName(const QString& chosen)
{
    if (QFileInfo(chosen).suffix().compare(QLatin1String("jac"), Qt::CaseInsensitive) == 0)
        return chosen;
    return chosen + QStringLiteral(".jac");
}

bool kyModelExchange::sameFile(const QString& a, const QString& b)
{
    // An empty name matches nothing, not even another empty one; otherwise both would resolve to
    // the same path.
    if (a.isEmpty() || b.isEmpty())
        return false;
    return canonicalOrAbsolute(a) == canonicalOrAbsolute(b);
}

QByteArray kyModelExchange::copiedBulkData(const QByteArray& text, MergeKind kind)
{
    QByteArray out;
    const int zero = text.indexOf('\0');
    const int end = zero >= 0 ? zero : text.size();
    out.reserve(end + end / 16);
    int start = 0;
    while (start < end) {
        int stop = start;
        while (stop < end && text.at(stop) != '\r' && text.at(stop) != '\n')
            ++stop;
        // A CR LF pair ends the line at the CR and leaves an empty piece before the LF, which is
        // dropped here. So "A\r\n\r\nB" becomes "A\r\nB\r\n", whichever line ends the input uses.
        if (stop > start) {
            // The line borrows the bytes of the input without copying them, so it must not outlive
            // this pass of the loop.
            const QByteArray line = QByteArray::fromRawData(text.constData() + start, stop - start);
            // The words count anywhere in the line, in capitals only, and copying stops for good
            // at the first hit. The constraint merge also stops at MPCADD because the block
            // appended later brings its own MPCADD and ENDDATA cards.
            if (line.contains("ENDDATA") || (kind == ContactConstraints && line.contains("MPCADD")))
                break;
            out.append(line.constData(), line.size());
            out.append("\r\n", 2);
        }
        start = stop + 1;
    }
    return out;
}

bool kyModelExchange::merge(kyNetScene& scene, const QString& input, MergeKind kind, const kyBdfModel* model,
                            const QStringList& inputs, QString* output, QString* error)
{
    const QString out = mergeOutputName(input, kind);
    // Set before the first check, so that the caller can name the output after a failure as well.
    if (output)
        *output = out;
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // The derived name differs from the input's, but it may be a link to it: "wing_contact.bdf"
    // linked to "wing.bdf" resolves to the same file.
    if (sameFile(out, input))
        return fail(QStringLiteral("The output %1 would replace its input").arg(shownPath(out)));
    QByteArray text;
    QString why;
    if (kyInputFile::readAll(input, maxBulkDataBytes, text, &why) != kyInputFile::Ok)
        return fail(why);
    // The model's files, and the files the input includes (known also when
    // the input does not read as a model), are never written over.
    for (const QString& other : inputs + includedFiles(text, input))
        if (sameFile(out, other))
            return fail(QStringLiteral("The output %1 would replace %2, a file of the model").arg(shownPath(out), shownPath(other)));
    QByteArray bytes = copiedBulkData(text, kind);
    // The input is no longer needed and may be very large, so its memory is released before the
    // cards are appended.
    text.clear();

    if (kind == ContactConstraints) {
        // Without a current net there are no contact pairs to append.
        if (scene.netSet && scene.netSet->currentNet()) {
            // The buffer writes straight into `bytes`, and Append puts the cards after the copied
            // lines instead of over them. A failure here returns before the output file is
            // touched.
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly | QIODevice::Append);
            if (!scene.writeContactBulkData(&buffer, model))
                return fail(QStringLiteral("The contact constraints cannot be written as bulk data: %1")
                                .arg(errorDetail));
        }
    } else if (model) {
        bytes += scene.exportContactForces(model);
    }
    if (!kySafeFileWriter::writeFile(out, bytes, &why))
        return fail(why);
    return true;
}

bool kyModelExchange::exportContactZone(kyNetScene& scene, const QString& jacPath, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QString setIds = kyNetScene::contactSetIdFileName(jacPath);
    if (!scene.netSet || !scene.netSet->currentNet())
        return fail(QStringLiteral("There is no calculation net to export"));
    // Both files are formed in a scratch folder beside the targets, then
    // replace the targets together.
    const QFileInfo target(jacPath);
    // The folder and what is left in it are removed when `scratch` goes out of scope, on the
    // failure returns too.
    QTemporaryDir scratch(target.absolutePath() + QStringLiteral("/.kyexport-XXXXXX"));
    if (!scratch.isValid())
        return fail(QStringLiteral("Cannot write %1: its folder takes no file").arg(shownPath(jacPath)));
    // The scratch file keeps the target's file name so that the companion name derived from it
    // matches as well: "zone.jac" gives "zone.ntc" in both folders.
    const QString jac = scratch.path() + QLatin1Char('/') + target.fileName();
    if (!scene.exportContactNodes(jac))
        return fail(QStringLiteral("Cannot write %1").arg(shownPath(jacPath)));
    if (!scene.exportContactNastran(jac))
        return fail(QStringLiteral("Cannot write %1").arg(shownPath(setIds)));
    // The commit reads the scratch files, so it has to run while `scratch` still exists.
    kySaveTransaction save(jacPath);
    save.addCopy(jac, jacPath);
    save.addCopy(kyNetScene::contactSetIdFileName(jac), setIds);
    if (!save.commit())
        return fail(save.errorText());
    return true;
}

QByteArray kyModelExchange::holeIdText(const kyNetScene& scene, const kyCalcNet& net)
{
    QByteArray out;
    const int netIndex = net.index();
    for (const kyHoleTerm* hole : scene.holes) {
        if (!hole || netIndex < 0 || netIndex >= hole->netLocations.size())
            continue;
        // The entry is the index of the hole's sub-area in this net, negative when it has none
        // there; such a hole adds nothing to the text.
        const int s = hole->netLocations.at(netIndex);
        if (s < 0 || s >= scene.subAreas.size())
            continue;
        const kySubArea& sa = scene.subAreas.at(s);
        auto idAt = [&](int layer) {
            const int n = sa.nodeAt(layer);
            return n >= 0 && n < scene.complexNodes.size() ? scene.complexNodes.at(n).nodeId : -1;
        };
        // Three parts with node ids 10, 20 and 30 give the pairs (0,1) and (1,2), hence "10 20 20
        // 30 ". If the middle layer has no node, both pairs are left out.
        for (int j = 0; j + 1 < hole->partIndices.size(); ++j) {
            const int a = sa.nodeAt(j), b = sa.nodeAt(j + 1);
            if (a < 0 || b < 0 || a >= scene.complexNodes.size() || b >= scene.complexNodes.size())
                continue;
            out += QByteArray::number(idAt(j)) + ' ' + QByteArray::number(idAt(j + 1)) + ' ';
        }
    }
    return out;
}

bool kyModelExchange::loadCoordinateGrid(kyNetScene& scene, const QString& path, QString* error)
{
    // The grid in use is set aside while the file is read, and put back when
    // the read fails.
    QVector<kyGridLine> previousLines;
    QStringList previousNames;
    // The swap leaves the scene's lists empty, so the reader, which drops the previous grid, finds
    // no old shapes to delete.
    std::swap(previousLines, scene.gridLines);
    std::swap(previousNames, scene.gridNames);
    // Emptied first so that a message left by an earlier reader is not reported as the reason for
    // this failure.
    scene.lastReadError.clear();
    const int result = scene.readCoordinateGrid(path);
    if (result != 0) {
        if (error)
            *error = scene.lastReadError.isEmpty() ? QStringLiteral("Error while reading %1").arg(shownPath(path))
                                                   : scene.lastReadError;
        // A failed read can leave some lines behind. They are dropped before the swap; otherwise
        // they would move into the local list and their shapes would never be deleted.
        scene.clearCoordinateGrid();
        std::swap(previousLines, scene.gridLines);
        std::swap(previousNames, scene.gridNames);
        return false;
    }
    // The scene no longer holds the old lines, so their shapes must be deleted here; the list
    // itself frees only the pointers.
    for (kyGridLine& line : previousLines)
        qDeleteAll(line.shapes);
    scene.project.coordinateGridFile = path;
    scene.updateGridLinesColor();
    return true;
}
