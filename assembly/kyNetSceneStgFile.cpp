// Stencil files (".stg"): the reset of the stencils by a file and the
// templates written from the scene's stencils.

#include "kyNetScene.h"

#include "common/kyCounted.h"
#include "common/kyInputFile.h"
#include "common/kyMainServices.h"
#include "common/kyPromptService.h"
#include "common/kySafeFileWriter.h"
#include "common/kySessionLog.h"
#include "gaps/kyStencil.h"
#include "gaps/kyStgFile.h"


#include <memory>
#include <vector>

// Moves stencils between the scene and stencil files. For reading, the whole text is parsed and
// each reset point is tied to the nearest contact node of its pivot part; only then are the
// scene's reset points replaced and the stencils filled block by block, each ending with its
// interpolation rebuilt. The nearest node is found by going through all nodes of one part, where
// the first of equally near ones wins and -1 means that the part has none. Writing goes the other
// way, with one template per stencil.
int kyNetScene::nearestContactNodeOfPart(const kyV3d& point, int part) const
{
    int best = -1;
    float bestDistance = 3.4e38f;
    for (int i = 0; i < complexNodes.size(); ++i) {
        const kyComplexNode& n = complexNodes.at(i);
        if (n.partIndex != part)
            continue;
        const float d = (n.position - point).length();
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// Returns Ok also when the user declines to overwrite a stencil; blocks handled before that stay
// in force. After a parse error or a reset point without a node, the reset points and stencils are
// still the former ones. done, when given, collects what happened to each block.
int kyNetScene::resetGapWithStencil(const QString& fileName, int* failedLine, QStringList* done)
{
    QByteArray text;
    QString why;
    if (kyInputFile::readAll(fileName, kyInputFile::stgFileBytes, text, &why) != kyInputFile::Ok) {
        sessionLog.writeLine(why);
        return kyStgFile::CannotOpen;
    }
    sessionLog.writeLine(QStringLiteral("Reading gap stencil from ") + fileName);

    // The whole file is read and checked before the scene is touched.
    kyStgFile content;
    const kyStgFile::Result read = content.parse(text, project.partCount, failedLine);
    if (read != kyStgFile::Ok)
        return read;
    QVector<kyResetPoint> points;
    for (const kyStgFile::ResetLine& line : content.resetLines) {
        kyResetPoint p;
        p.node = nearestContactNodeOfPart(line.position, line.pivotPart);
        // A reset point has to stand on a node of its pivot part.
        if (p.node < 0) {
            if (failedLine)
                *failedLine = line.line;
            return kyStgFile::FormatError;
        }
        p.pivotPart = line.pivotPart;
        p.slotPart = line.slotPart;
        p.position = line.position;
        // The fallback reads the node found above, so the check for a negative index has to come
        // first.
        p.normal = line.hasNormal ? line.normal : complexNodes.at(p.node).normal;
        points.append(p);
    }
    resetPoints = points;

    const kyInterpolationSettings settings = interpolationSettings();
    auto say = [done](const QString& text) {
        if (done)
            done->append(text);
    };
    for (const kyStgFile::SlotBlock& block : content.blocks) {
        kyStencil* stencil = nullptr;
        const QString parts = QStringLiteral("%1 and %2").arg(getPartName(block.partA), getPartName(block.partB));
        // Finds the stencil in either order of the parts. A second block for the same pair in one
        // file would meet the stencil added for the first and ask the user as well.
        const int existing = findStencil(block.partA, block.partB);
        if (existing < 0) {
            stencil = new kyStencil(block.partA, block.partB);
            addStencil(stencil);
            addStencilFlag();
        } else {
            const int answer = prompts().message(mainServices().dialogParent(), kyPromptService::Warning,
                                                 QStringLiteral("Read init gap stencil"),
                                                 QStringLiteral("Do you want to rewrite existing stencil?"),
                                                 kyPromptService::Ok | kyPromptService::Cancel,
                                                 kyPromptService::NoButton);
            if (answer != kyPromptService::Ok) {
                mainServices().forceRepaint();
                say(QStringLiteral("the stencil of %1 kept as it was: the rest of the file not read").arg(parts));
                return kyStgFile::Ok;
            }
            stencil = stencils.at(existing);
            // Emptied and filled again in place, so the stencil keeps its index in the list.
            stencil->clear();
        }
        loadingProgressWithRepaint(0, 0);
        // The points are tied to nodes of the block's partA. Progress is scaled to 256 with a
        // 64-bit product: 25 of 100 points report 64.
        kyStgFile::fillStencil(
            block, *stencil, [&](const kyV3d& p) { return nearestContactNodeOfPart(p, block.partA); },
            [&](int done) { loadingProgressWithRepaint(2, int(qint64(done) * 256 / block.pointCount)); });
        // A degenerate quadrangle only brings a warning; the stencil is kept and its interpolation
        // built all the same. The index counts from 0, the message from 1.
        const int degenerate = stencil->findDegenerateQuadrangle();
        if (degenerate >= 0) {
            const QString text = QStringLiteral("Coordinates of points are identical in quadrangle ")
                                 + QString::number(degenerate + 1) + QStringLiteral(". ")
                                 + QStringLiteral("Interpolation will be incorrect. Fix stg file.\r\n");
            sessionLog.writeLine(text);
            prompts().message(mainServices().dialogParent(), kyPromptService::Warning,
                              QStringLiteral("Read init gap stencil"), text, kyPromptService::Ok, kyPromptService::Ok);
        }
        stencil->rebuildInterpolation(&settings);
        loadingProgressWithRepaint(1, 0);
        say(QStringLiteral("the stencil of %1 %2: %3, %4")
                .arg(parts, existing < 0 ? QStringLiteral("read") : QStringLiteral("rewritten"),
                     counted(stencil->pointCount(), QStringLiteral("point")),
                     counted(stencil->quadrangleCount(), QStringLiteral("quadrangle"))));
        // Stands inside the loop, so it runs after each block, when that block's stencil has been
        // rebuilt.
        if (content.method >= 1) {
            QString why;
            if (resetGapBy3Points(content.method, content.pointCount, &why))
                say(QStringLiteral("the initial gap reset by its three points"));
            else if (!why.isEmpty())
                say(QStringLiteral("no gap reset by three points: ") + why);
        }
    }
    return kyStgFile::Ok;
}

bool kyNetScene::writeStencilTemplates(const QString& chosen, QString* error, QStringList* written)
{
    // Every file is formed and written to its temporary file first; the
    // files replace their targets only when all of them were written.
    QStringList names;
    std::vector<std::unique_ptr<kySafeFileWriter>> files;
    for (const kyStencil* s : stencils) {
        const QString name = kyStgFile::derivedName(chosen, s->part1, s->part2, names);
        names << name;
        QVector<int> ids;
        for (int i = 0; i < s->pointCount(); ++i) {
            const int node = s->pointAt(i).id;
            // The id of a point is an index into complexNodes, while the file gets the nodeId
            // found there; an index outside the list is written as 1.
            ids.append(node >= 0 && node < complexNodes.size() ? complexNodes.at(node).nodeId : 1);
        }
        // The list owns the writers until the commits below, and an early return destroys them
        // uncommitted.
        files.emplace_back(new kySafeFileWriter(name));
        kySafeFileWriter& f = *files.back();
        if (!f.open() || !f.write(kyStgFile::write(*s, ids)) || !f.flush()) {
            if (error)
                *error = f.errorText();
            return false;
        }
    }
    // The commits run one after another: a failure returns at that file, with the earlier ones
    // already in place and the caller's list of written names left untouched.
    for (auto& f : files)
        if (!f->commit()) {
            if (error)
                *error = f->errorText();
            return false;
        }
    if (written)
        *written = names;
    return true;
}
