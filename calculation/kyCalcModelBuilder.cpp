#include "kyCalcModelBuilder.h"

#include "kyCalcAssembly.h"
#include "kyCalcNet.h"
#include "kyCalcNetSet.h"
#include "kyContactModel.h"
#include "kyProblemSet.h"
#include "kySubArea.h"

#include "common/kyErrorTexts.h"
#include "common/kyMainServices.h"
#include "common/kyProjectDescription.h"
#include "common/kySessionLog.h"
#include "solver/kyDenseMatrix.h"
#include "solver/kyQuadraticProblem.h"

#include <algorithm>
#include <numeric>

namespace {

// Puts the layers of a sub-area into ascending part order (nodes and parts
// together) and its gap records after them.
void sortLayers(kySubArea& s)
{
    if (std::is_sorted(s.parts.begin(), s.parts.end()))
        return;
    QVector<int> order(s.parts.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&s](int a, int b) { return s.parts.at(a) < s.parts.at(b); });
    QVector<int> nodes, parts;
    for (int i : order) {
        nodes.append(s.nodes.value(i, -1));
        parts.append(s.parts.at(i));
    }
    s.nodes = nodes;
    s.parts = parts;
    s.sortLayerGaps();
}

// The open's error detail for a stiffness read that failed: the file that
// failed (the net's first file when the failure names none) and why.
QString stiffnessFailure(const kyProblemSet& set, const QString& firstFile)
{
    const QString file = shownPath(set.failedMatrixFile.isEmpty() ? firstFile : set.failedMatrixFile);
    // A reason that names the file (the opener's) stands alone.
    if (set.failedMatrixReason.contains(file))
        return set.failedMatrixReason;
    return file + QStringLiteral(": ")
           + (set.failedMatrixReason.isEmpty() ? QStringLiteral("the stiffness block cannot be read")
                                               : set.failedMatrixReason);
}

} // namespace

int kyCalcModelBuilder::buildNets(kyContactModel* model)
{
    const kyProjectDescription& d = model->assembly()->projectDescription();
    delete model->netSet;
    model->netSet = new kyCalcNetSet(model);
    for (int k = 0; k < d.netCount; ++k) {
        kyCalcNet* net = new kyCalcNet(k, model);
        net->active = k == 0;
        if (k == 0)
            model->netSet->setDefaultNet(net);
        else
            model->netSet->addNet(net);
        const QString structure = d.netStructureFiles.value(k);
        if (net->readStructure(structure, d.netCount) != 0) {
            // The file, and the line and why where the reader says so.
            setErrorDetail(net->lastReadError.isEmpty()
                               ? shownPath(structure) + QStringLiteral(": the net structure cannot be read")
                               : net->lastReadError);
            return 10;
        }
        if (k > 0)
            net->copySubAreasFromDefaultNet();
        const QString gaps = d.initialGapFiles.value(k);
        if (net->readInitialGap(gaps, loadingProgressWithRepaint) != 0) {
            // The file, and the line and why where the reader says so.
            setErrorDetail(net->lastReadError.isEmpty() ? shownPath(gaps) + QStringLiteral(": the initial gaps cannot be read")
                                                        : net->lastReadError);
            return 16;
        }
    }
    model->netSet->resetOrder();
    for (kySubArea& s : model->subAreas)
        sortLayers(s);
    return 0;
}

int kyCalcModelBuilder::buildProblems(kyContactModel* model, const QString& dataFolder)
{
    const kyProjectDescription& d = model->assembly()->projectDescription();
    kyProblemSet* set = model->problemSet;
    set->dataFolder = dataFolder;
    if (!d.absoluteDisplacements) {
        sessionLog.writeLine(QStringLiteral("Relative displacement mode: no problem data is prepared"));
        return 10;
    }
    const bool freePart = model->freePartIndex >= 0;
    int offset = 0;
    int gravityOffset = 0;
    for (int k = 0; k < d.netCount; ++k) {
        const int count = model->netPlainMatrixCounts.value(k);
        set->addProblem(k, false, freePart);
        int code = set->loadRigidityMatrices(k, offset, offset + count, d.rigidityMatrixFiles);
        if (code != 0) {
            setErrorDetail(stiffnessFailure(*set, d.rigidityMatrixFiles.value(offset)));
            return 10;
        }
        const bool threeD = !d.rigidityMatrix3dFiles.isEmpty();
        if (threeD) {
            set->addProblem(k, true);
            code = set->loadRigidityMatrices(k, offset, offset + count, d.rigidityMatrix3dFiles);
            if (code != 0) {
                setErrorDetail(stiffnessFailure(*set, d.rigidityMatrix3dFiles.value(offset)));
                return 10;
            }
        }
        set->buildNodeConstraintMap(k);
        if (threeD)
            set->buildNodeConstraintMap3D(k);
        if (!freePart) {
            // The flexibility blocks are read and the dual operators built
            // at their first use: a primal solve never needs the operators.
            sessionLog.writeLine(QStringLiteral("Start creating dual problem data"));
            set->addDeferredDualProblem(k, false, offset, d.netFlexFiles);
            sessionLog.writeLine(QStringLiteral("Finish creating dual problem data"));
            set->addRelativeProblem(k, false);
            if (threeD) {
                sessionLog.writeLine(QStringLiteral("Start creating dual 3D problem data"));
                set->addDeferredDualProblem(k, true, offset, d.netFlexFiles);
                sessionLog.writeLine(QStringLiteral("Finish creating dual 3D problem data"));
                set->addRelativeProblem(k, true);
            }
        }
        // Gravity that cannot be read would leave every calculation with the
        // stage's gravity on without its loads: it fails the open, naming the
        // file (the reader sets the detail).
        const int gravities = d.gravityMatrixCounts.value(k);
        if (gravities > 0) {
            kyCalcNet* net = model->netSet->netByIndex(k);
            if (net->readGravityMatrices(gravityOffset, gravityOffset + gravities, d.gravityMatrixFiles) != 0) {
                sessionLog.writeLine(QStringLiteral("Error while reading gravity matrices    netInd = ")
                                     + QString::number(k) + QStringLiteral(", i = ")
                                     + QString::number(gravityOffset) + QStringLiteral("\r\n"));
                return 10;
            }
        }
        gravityOffset += gravities;
        offset += count;
    }
    return 0;
}
