// Opening a whole project: project file, part meshes, hole definitions, the
// calculation model, stages.

#include "kyNetScene.h"

#include "calculation/kyPartRecord.h"

#include "calculation/kyCalcModelBuilder.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyProblemSet.h"
#include "common/kyErrorTexts.h"
#include "common/kyInputFile.h"
#include "common/kyMainServices.h"
#include "common/kyPromptService.h"
#include "assembly/kyProjectLeftovers.h"
#include "common/kyPendingWrites.h"
#include "common/kySaveTransaction.h"
#include "common/kySessionLog.h"
#include "common/kyStlMesh.h"
#include "gaps/kyStencil.h"
#include "view3d/kyGlGeoLine.h"
#include "view3d/kyGlLine.h"
#include "view3d/kyGlStl.h"

#include <QFile>
#include <QFileInfo>

#include <QColor>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// The contact facets of a part's display mesh (its secondary set, in the view
// frame) as the mesh of the part's vertex map, so that map entry 3t + k
// belongs to contact vertex 3t + k, the vertex the result colouring passes.
void contactMesh(const kyGlStl& stl, kyStlMesh& out)
{
    out.clear();
    const int n = stl.secondaryTriangleCount;
    if (n <= 0 || !stl.secondaryPositions || !stl.secondaryTriangleIndices)
        return;
    out.facets = new (std::nothrow) kyStlFacet[size_t(n)];
    if (!out.facets)
        return;
    out.count = n;
    for (int t = 0; t < n; ++t)
        for (int k = 0; k < 3; ++k) {
            const int v = stl.secondaryTriangleIndices[3 * qint64(t) + k];
            if (v >= 0 && v < stl.secondaryVertexCount)
                out.facets[t].vertices[k] = stl.secondaryPositions[v];
        }
}

QString nameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// A companion file that the project names and the open reads: one that is
// not there fails the open (code 1, the detail saying so).
bool namedFileMissing(const QString& path)
{
    if (QFileInfo::exists(path))
        return false;
    sessionLog.writeLine(QStringLiteral("The file ") + path + QStringLiteral(", which the project names, does not exist"));
    setErrorDetail(QStringLiteral("The file ") + shownPath(path) + QStringLiteral(", which the project names, does not exist"));
    return true;
}

// After a companion's reader failed: true when the file is not there (the
// open fails); otherwise the open goes on without it, and the scene notes the
// reader's message (a grid, links, monitor, stencil, stages, line-geometry or
// installed-fixtures file that is there but cannot be read whole).
bool companionFailed(kyNetScene& scene, const QString& file)
{
    if (namedFileMissing(file))
        return true;
    scene.noteCompanionNotReadWhole(file);
    scene.noteUnreadCompanion(scene.lastReadError.isEmpty()
                                  ? QStringLiteral("The file %1 cannot be read").arg(file)
                                  : scene.lastReadError);
    return false;
}

} // namespace

int kyNetScene::loadPartModels()
{
    // Everything is built aside and installed only when every part and the
    // hole definitions were read, so a failure leaves the scene as it was.
    mainServices().loadingProgress(0, 0);
    const int count = std::min(project.partCount, int(maxParts));
    std::vector<std::unique_ptr<kyGlStl>> meshes(size_t(std::max(0, count)));
    kyBox3d box;
    box.makeEmpty();
    // One texel table serves every part: the colour changes, the size not.
    std::vector<uint32_t> texels(512 * 512);
    for (int i = 0; i < count; ++i) {
        mainServices().loadingProgress(2, 255 * i / count);
        auto mesh = std::make_unique<kyGlStl>();
        const QColor colour = QColor::fromRgba(partColour(i));
        const uchar rgba[4] = {uchar(colour.red()), uchar(colour.green()), uchar(colour.blue()), 255};
        uint32_t texel;
        std::memcpy(&texel, rgba, 4);
        std::fill(texels.begin(), texels.end(), texel);
        mesh->texture.wrapMode = 1;
        // The texture waits in memory until a GL context exists (a project
        // opened with no window, or before the view was first shown).
        kyStlMesh stl;
        const QString& path = project.partFiles[i];
        const int read = stl.read(path);
        if (read != 0 || !mesh->loadFrom(stl) || !makeColorTableTexture(mesh->texture, texels.data())) {
            // The reader's message names the file and says what is wrong.
            setErrorDetail(read != 0 ? stl.errorText()
                                     : shownPath(path) + QStringLiteral(": no memory to build the part's mesh"));
            sessionLog.writeLine(errorDetail);
            mainServices().loadingProgress(1, 0);
            return 1;
        }
        stl.clear();
        mesh->buildPickTriangles();
        mesh->setColor(colour);
        if (mesh->secondaryColors)
            mesh->setSecondaryColors(colour);
        mesh->setVertexColors(colour);
        mesh->setSpecularColor(QColor(127, 127, 127, 255));
        mesh->cullMode = 1;
        // Each minimum takes the smaller, each maximum the larger value (an
        // empty mesh box changes nothing).
        box.min = kyV3d(std::min(box.min.x, mesh->box.min.x), std::min(box.min.y, mesh->box.min.y),
                        std::min(box.min.z, mesh->box.min.z));
        box.max = kyV3d(std::max(box.max.x, mesh->box.max.x), std::max(box.max.y, mesh->box.max.y),
                        std::max(box.max.z, mesh->box.max.z));
        meshes[size_t(i)] = std::move(mesh);
    }
    const int r = readHoleDefinitions(project.fasteningMapFile, project.partCount, project.subAreaCount);
    if (r != 0) {
        // The reader's message names the file, the line and what is wrong;
        // the open's caller says it.
        sessionLog.writeLine(lastReadError);
        setErrorDetail(lastReadError.isEmpty()
                           ? QStringLiteral("The hole definitions %1 cannot be read").arg(shownPath(project.fasteningMapFile))
                           : lastReadError);
        mainServices().loadingProgress(1, 0);
        return 9;
    }
    for (int i = 0; i < maxParts; ++i) {
        delete partMeshes[i];
        partMeshes[i] = i < count ? meshes[size_t(i)].release() : nullptr;
        if (i < count)
            partVisible[i] = true;
    }
    sceneBox = box;
    mainServices().loadingProgress(1, 0);
    return 0;
}

bool kyNetScene::loadPartLineGeometry(int partIndex)
{
    if (partIndex < 0 || partIndex >= project.partCount)
        return false;
    const QString name = lineGeometryFileOf(project.partFiles[partIndex]);
    QByteArray bytes;
    if (kyInputFile::readAll(name, kyInputFile::lineGeometryBytes, bytes, &lastReadError) != kyInputFile::Ok)
        return false;
    // Records of six little-endian floats up to the end; a partial record at
    // the end is no segment.
    const int records = bytes.size() / 24;
    for (int i = 0; i < records; ++i) {
        float v[6];
        for (int k = 0; k < 6; ++k) {
            const uchar* p = reinterpret_cast<const uchar*>(bytes.constData()) + 24 * i + 4 * k;
            const quint32 word = quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
            std::memcpy(&v[k], &word, 4);
        }
        auto* line = new kyGlGeoLine;
        line->start = kyV3d(v[0], v[1], v[2]);
        line->end = kyV3d(v[3], v[4], v[5]);
        // A tube of 8 segments, radius 10 x the grid scale, in the grid and
        // line colour.
        line->colourFlag = 1;
        kyGlLine& tube = line->line();
        tube.segments = 8;
        kyGlGeoCounts counts;
        counts.vertices = 16;
        counts.triangles = 16;
        if (tube.allocate(counts))
            tube.buildTube(line->start, line->end, 10.0f * gridScale, 10.0f * gridScale);
        line->setLineColor(&gridColour);
        partLineObjects.append({partIndex, line});
        sceneBox.extend(line->start);
        sceneBox.extend(line->end);
    }
    return true;
}

bool kyNetScene::checkMissingLayerNodes(int* failingNet) const
{
    for (const kySubArea& s : subAreas)
        for (int k = 0; k < s.parts.size(); ++k)
            if (s.nodes.value(k, -1) < 0 && !fixedParts.contains(s.parts.at(k))) {
                if (failingNet)
                    *failingNet = s.net ? s.net->index() : 0;
                return false;
            }
    return true;
}

int kyNetScene::createCalcNets()
{
    // Every hole and sub-area of a project lives on the default net: a
    // project without nets cannot be built.
    if (project.netCount < 1) {
        setErrorDetail(QStringLiteral("The project names no calculation net (\"NetNumber = 0\")"));
        return 10;
    }
    // The grid file names the bare project folder when the project names no
    // grid.
    const QString grid = project.coordinateGridFile;
    if (!nameOf(grid).isEmpty() && readCoordinateGrid(grid) != 0 && companionFailed(*this, grid))
        return 1;
    const int nets = kyCalcModelBuilder::buildNets(this);
    if (nets != 0)
        return nets;
    sessionLog.writeLine(QStringLiteral("Calculation net is created"));
    sessionLog.writeLine(QStringLiteral("Initial gap is set"));
    // A layer without a contact node is allowed on fixed parts only; the
    // failing net's structure file is named.
    int failingNet = 0;
    if (!checkMissingLayerNodes(&failingNet)) {
        setErrorDetail(shownPath(project.netStructureFiles.value(failingNet))
                       + QStringLiteral(": a layer of a sub-area on a part that is not fixed has no contact node"));
        return 10;
    }
    reinterpolateNets();
    const int deleted = deleteHolesOutsideNets();
    if (deleted > 0)
        prompts().information(mainServices().dialogParent(), QStringLiteral("information"),
                              QString::number(deleted)
                                  + QStringLiteral(" holes are incorrect and deleted from the model. See details in log."));
    computeHoleFrames();
    if (holesNeedStackPositions()) {
        computeHoleStackPositions();
        sortHoleParts();
    }
    sessionLog.writeLine(QStringLiteral("Holes are determined"));
    createDiameterGroups();
    assignHoleSubAreas();
    // In relative mode no problem data is prepared; otherwise a stiffness
    // that cannot be loaded would leave every later calculation failing, so
    // it fails the open.
    if (project.absoluteDisplacements) {
        // The flexibility files are read at the first solve that needs them
        // (one that does not fit its block is then computed from the
        // stiffness); one that is not there or is no regular file is said now.
        for (const QString& flex : project.netFlexFiles) {
            QFile file;
            if (flex.isEmpty() || kyInputFile::open(file, flex, kyInputFile::matrixFileBytes, &lastReadError) == kyInputFile::Ok)
                continue;
            if (companionFailed(*this, flex))
                return 1;
        }
        // The caches go to the data folder (the project's, in the window and
        // the batch run); a scene opened with no data folder set keeps them
        // in its project's folder, which openProject left in the problem
        // set. Without either the build refuses with its reason.
        const QString data = mainServices().dataPath();
        const int problems = kyCalcModelBuilder::buildProblems(this, data.isEmpty() ? problemSet->dataFolder : data);
        if (problems != 0)
            return problems;
    }
    sessionLog.writeLine(QStringLiteral("Rigidity matrices are uploaded"));
    const QString links = project.fastenerHoleLinksFile;
    if (!links.isEmpty() && readDiameterGroups(links) != 0 && companionFailed(*this, links))
        return 1;
    // Monitor files that cannot be read leave the project without monitor
    // points (the failing file is the detail).
    if (loadMonitorMatrix(0) != 0 && companionFailed(*this, errorDetail))
        return 1;
    // A stencil file that cannot be read leaves the scene without stencils.
    const QString stencilFile = project.initGapStencilFile;
    if (!stencilFile.isEmpty() && loadStencils(stencilFile) != 0 && companionFailed(*this, stencilFile))
        return 1;
    sessionLog.writeLine(QStringLiteral("Initial gap stencil is uploaded"));
    return 0;
}

void kyNetScene::reinterpolateNets()
{
    if (!netSet)
        return;
    for (int k = 0; k < project.netCount; ++k) {
        kyCalcNet* net = netSet->netByIndex(k);
        if (!net)
            continue;
        // Map j belongs to part j: the new maps take the place of the old.
        net->partVertexMaps.clear();
        for (int j = 0; j < project.partCount && j < maxParts; ++j) {
            kyStlMesh contact;
            if (partMeshes[j])
                contactMesh(*partMeshes[j], contact);
            net->buildPartNodeMap(contact, j);
        }
    }
}

void kyNetScene::checkPartNormals()
{
    for (const kySubArea& s : subAreas) {
        if (s.nodes.size() != partsOfSubArea(s.id).size())
            continue;
        for (int k = 0; k + 1 < s.nodes.size(); ++k) {
            const int a = s.nodes.at(k);
            const int b = s.nodes.at(k + 1);
            // A layer without a contact node has no normal to compare.
            if (a < 0 || b < 0 || a >= complexNodes.size() || b >= complexNodes.size())
                continue;
            if (complexNodes.at(a).normal.dot(complexNodes.at(b).normal) < 0.0f) {
                prompts().warning(mainServices().dialogParent(), QStringLiteral("Check normals"),
                                  QStringLiteral("Normals of parts ") + QString::number(s.parts.value(k))
                                      + QStringLiteral(" and ") + QString::number(s.parts.value(k + 1))
                                      + QStringLiteral(" are differently oriented"));
                return;
            }
        }
    }
}

void kyNetScene::noteUnreadCompanion(const QString& message)
{
    // Said (and logged) once, in the open's "Files not read" warning.
    unreadCompanions.append(message);
}

int kyNetScene::openProject(const QString& path)
{
    sessionLog.writeLine(QStringLiteral("Start reading the project ") + path);
    // A save of this project that was interrupted is completed (when all its
    // files can be put in place) or undone, wherever it wrote; so are the
    // saves of the tools in the project's folders (clouds, statistics,
    // exports) that were interrupted. Each is said as it is done, on
    // standard error too in a batch run: the user's files changed, or
    // something was left that the user may want to look at.
    kyProjectLeftovers::clean(QFileInfo(path).absolutePath(),
                              [](const QString& line) { sessionLog.writeWarning(line); });
    unreadCompanions.clear();
    filesNotReadWarnings.clear();
    holesDeletedAtOpen.clear();
    auto fail = [this, &path](int code) {
        unreadCompanions.clear();
        filesNotReadWarnings.clear();
        holesDeletedAtOpen.clear();
        // No half-open scene: everything the steps filled goes.
        qDeleteAll(partRecords);
        partRecords.clear();
        fixedParts.clear();
        freePartIndex = -1;
        complexNodes.clear();
        subAreas.clear();
        delete netSet;
        netSet = nullptr;
        delete problemSet;
        problemSet = new kyProblemSet(this);
        netPlainMatrixCounts.clear();
        qDeleteAll(stencils);
        stencils.clear();
        stencilFlags.clear();
        qDeleteAll(holes);
        holes.clear();
        qDeleteAll(stages);
        stages.clear();
        currentStage = -1;
        diameterGroups.clear();
        clearMonitorPoints();
        clearCoordinateGrid();
        for (kyPartLineObject& line : partLineObjects)
            delete line.line;
        partLineObjects.clear();
        for (int i = 0; i < maxParts; ++i) {
            delete partMeshes[i];
            partMeshes[i] = nullptr;
            partVisible[i] = true;
        }
        sceneBox.makeEmpty();
        project = kyProjectDescription();
        projectFilePath.clear();
        projectFileNameBytes.clear();
        companionsNotReadWhole.clear();
        // The caller says the failure with its reason, once.
        return code;
    };

    // The project's own folder, for the caches of a scene opened while no
    // data folder is set.
    problemSet->dataFolder = QFileInfo(path).absolutePath();
    int code = readProjectFile(path);
    if (code != 0)
        return fail(code);
    code = loadPartModels();
    if (code != 0)
        return fail(code);
    for (int i = 0; i < project.partCount && i < partRecords.size(); ++i)
        if (partRecords.at(i)->lineGeometry && !loadPartLineGeometry(i)
            && companionFailed(*this, lineGeometryFileOf(project.partFiles[i])))
            return fail(1);
    code = createCalcNets();
    if (code != 0)
        return fail(code);

    const QString stagesFile = project.operationStagesFile;
    const bool stagesRead = !stagesFile.isEmpty() && readStages(stagesFile) == 0;
    if (!stagesFile.isEmpty() && !stagesRead && companionFailed(*this, stagesFile))
        return fail(1);
    // A stages file without stages, or without a current one, leaves the
    // "Initial stage" current, filled as for a project without stages file.
    if (!stagesRead || !currentStagePtr()) {
        createStage(QStringLiteral("Initial stage"));
        setCurrentStage(stagesRead ? stages.size() - 1 : 0);
        // The installed-fixtures file names the bare project folder when the
        // project names none.
        const QString installed = project.fixtureInstalledFile;
        if (!nameOf(installed).isEmpty() && !readInstalledFixtures(installed) && companionFailed(*this, installed))
            return fail(1);
        relinkHolesToStage();
    }
    holesDeletedAtOpen.clear();
    projectFilePath = path;
    // Writes outside the project's folder (tables saved beside it) are noted
    // in its record folder, which its next open cleans.
    kyPendingWrites::setHome(kyPendingWrites::rootFor(QFileInfo(path).absoluteFilePath()));
    // Each file the open went on without, and why, said at once.
    if (!unreadCompanions.isEmpty()) {
        const QString text = QStringLiteral("The project ") + path
                             + QStringLiteral(" was opened without these files, which could not be read whole:\n")
                             + unreadCompanions.join(QLatin1Char('\n'))
                             + QStringLiteral("\nSave keeps them as they are; Save As writes the project's current "
                                              "content under new names.");
        sessionLog.writeLine(text);
        filesNotReadWarnings.append(text);
        prompts().warning(mainServices().dialogParent(), QStringLiteral("Files not read"), text);
    }
    mainServices().rebuildStageTree();
    mainServices().rebuildFastenerTree();
    sessionLog.writeLine(QStringLiteral("The project ") + path + QStringLiteral(" is successfully imported"));
    return 0;
}
