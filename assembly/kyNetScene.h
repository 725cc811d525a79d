#pragma once
// The assembly scene of one open project: everything the project holds (part
// records, contact nodes, sub-areas, nets, problems, stencils, best-fit and
// external-solver data) with the solver, interpolation and display settings of
// the project and the calculation-outdated flag. Created empty for each
// project that is opened and deleted with it.

#include "view3d/kyGlScene.h"

#include "calculation/kyComplexNode.h"
#include "calculation/kySolverChoice.h"
#include "calculation/kySubArea.h"
#include "gaps/kyBestFit.h"

#include <QColor>
#include <QHash>
#include <QStringList>
#include <QVector>

class kyCalcNet;
class kyCalcNetSet;
class kyCalcQuad;
class kyCfemModel;
class kyPartRecord;
class kyProblemSet;
class kyStencil;

class kyNetScene : public kyGlScene
{
    Q_OBJECT
public:
    explicit kyNetScene(kyGlWidget* view);
    ~kyNetScene() override;

    // Accessors.
    kyCalcNetSet* getCalcNetSet() const { return netSet; }
    // A copy of sub-area i; i must be valid.
    kySubArea getSubArea(int i) const { return subAreas.at(i); }
    void setSubArea(int i, const kySubArea& subArea) { subAreas[i] = subArea; }
    QString projectPath() const { return projectFilePath; }
    // 1 + the order position of the first active net, 0 when none is active.
    int firstActiveNetPosition() const;
    void addStencil(kyStencil* stencil);
    void addStencilFlag() { stencilFlags.append(false); }
    // Sets the flag and the indicator: green when outdated, grey when not, red
    // when running.
    void setCalcOutdated(bool outdated, bool running = false);
    void setComplexNode(int index, const kyComplexNode& node) { complexNodes[index] = node; }
    // Appends the sub-area to the node's list when both indices are valid.
    void addNodeSubArea(int nodeIndex, int subAreaIndex);

    // Part-record queries.
    int partIndexByName(const QString& name) const;
    kyPartRecord* partByName(const QString& name) const;
    bool isNodeOfFixedPart(int node) const;
    QVector<int> neighbourParts(int part) const;
    QVector<int> adjacentParts(int part) const;
    QVector<int> otherPartsInCommonGroup(int part, int other) const;
    int subAreaRecordCount() const;
    int subAreaRecordWithParts(const QVector<int>& parts) const;
    QVector<int> partsOfSubArea(int number) const;
    int countFreeBodies() const;

    // Node, sub-area and net look-ups.
    int complexNodeByBdfId(int id) const;
    int complexNodeIndex(int part, int id) const;
    int subAreaOfNodeInNet(int node, int net) const;
    kySubArea subAreaForNode(int subAreaId, int part, int id) const;
    bool applyLayerNodeLoad(int node, int net, int part, float amount);
    QVector<int> nodesOfPartInNets(int part) const;
    kyCalcQuad* quadrangleById(int id) const;

    // Project file.
    int readProjectFile(const QString& path);
    int writeProjectFile(const QString& path, const QStringList& names) const;
    // The bytes of the non-ASCII file names the project file was read with,
    // by the name as decoded, so that a save writes them back unchanged.
    QHash<QString, QByteArray> projectFileNameBytes;

    QVector<kyPartRecord*> partRecords;   // owned
    QVector<int> fixedParts;
    int freePartIndex = -1;
    QVector<kyComplexNode> complexNodes;
    QVector<kySubArea> subAreas;
    kyCalcNetSet* netSet = nullptr;       // owned
    QVector<int> netPlainMatrixCounts;
    int computeAllNets = 0;
    kyProblemSet* problemSet = nullptr;   // owned
    QVector<kyBestFit> bestFitMeasurements;
    QVector<int> bestFitPartIds;
    QVector<kyStencil*> stencils;         // owned
    QVector<bool> stencilFlags;
    bool bestFitFilled = false;
    int bestFitNodeCount = 0;
    int additionalNodeCount = 0;
    int bestFitQuadrangleCount = 0;
    int additionalQuadrangleCount = 0;
    QStringList gridNames;
    int firstBulkDataId = 5550000;
    float lastMaxGap = 0.0f;
    float criticalGap = 0.2f;
    float defaultTangentialGap = 0.2f;
    float gridScale = 1.0f;
    kyV3d quadTolerance = kyV3d(10.0f, 10.0f, 1.0f);
    bool refineLast = false;
    bool relativeProblem = false;
    bool solve3d = false;
    bool fastenerOrderMode = false;
    bool friction = false;
    float stiffness = 0.0f;
    kyProblemType problemType = kyPRIMAL;
    int interpolationType = 0;
    int polynomialDegree = 4;
    int splineGridFactor = 5000;
    bool naturalSpline = true;
    bool excludeEdgePoints = false;
    kySolverMethod solverMethod = kyASM;
    QString gapCloudFolder;
    QVector<float> gapScale;
    QVector<kyV3d> trialRegion;
    QColor trialNodeColor = QColor(64, 255, 128, 255);
    QColor measurementPointColor = QColor(255, 128, 64, 255);
    QVector<int> trialSubAreas;
    bool trialDataLoaded = false;
    bool fixTangentialInFasteners = true;
    bool fixTangentialInDrills = false;
    QString cfemModelFile;
    QString cfemOutputFile;
    kyCfemModel* cfemModel = nullptr;     // owned
    bool calcOutdated = true;
    QVector<kyGlGeo*> testViewMarkers;    // borrowed
    float ballScale = 1.0f;

private:
    // The net of index k (0 the default net), null when none.
    kyCalcNet* netByIndex(int k) const;
};
