#pragma once
// The assembly scene of one open project: everything the project holds (the
// contact model with its part table, nodes, sub-areas, nets, problems and
// calculation settings; holes, stages, diameter groups, stencils, best-fit and
// external-solver data) with the interpolation and display settings of the
// project. It is the assembly its contact model calculates on. Created empty
// for each project that is opened and deleted with it.

#include "view3d/kyGlScene.h"
#include "assembly/kyFixtureLibrary.h"

#include "assembly/kyGridLine.h"
#include "calculation/kyCalcAssembly.h"
#include "calculation/kyContactModel.h"
#include "calculation/kyDiameterGroup.h"
#include "gaps/kyBestFit.h"
#include "gaps/kyBestFitPoint.h"
#include "gaps/kyInterpolationSettings.h"
#include "gaps/kyResetPoint.h"
#include "assembly/kyTrialPoint.h"

#include <QColor>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVector>

#include <array>
#include <functional>

class QImage;
class kyCamera;
class kyBdfModel;
class kyCalcNet;
class kyCalcNetSet;
class kyCalcQuad;
class kyCfemModel;
class kyFixtureTerm;
class kyGlGeoLine;
class kyHoleTerm;
class kyHolePlacementChange;
class kyStage;
class kyThroughConnectionTerm;
class kyPartRecord;
class QIODevice;
class kyProblemSet;
class kyStencil;
class kyStlMesh;

// The initial gap of the whole model: per sub-area of the scene, in the
// scene's order, the initial gap of each of its records.
using kyGapVector = QVector<QVector<float>>;

class kyNetScene : public kyGlScene, public kyCalcAssembly, public kyContactModel
{
    Q_OBJECT
public:
    explicit kyNetScene(kyGlWidget* view);
    ~kyNetScene() override;

    // What the contact model reads of the assembly (kyCalcAssembly).
    const kyProjectDescription& projectDescription() const override { return project; }
    QString projectPath() const override { return projectFilePath; }
    QVector<kyCalcHole> calcHoles() const override;
    bool calcStage(kyCalcStage& stage) const override;
    const QVector<kyFastenerHistoryRecord>* stageHistory() const override;
    bool setStageLastHistoryValues(double force, double moment) override;
    kyFrictionRecord* stageResultRecord(int holeIndex) override;
    const QVector<kyFrictionRecord>* stageFrictionRecords() const override;
    bool replaceStageFixtures(const QString& file) override;
    std::unique_ptr<StageFixturesKept> keepStageFixtures() override;
    void reloadMonitorPoints(int net) override;

    void addStencil(kyStencil* stencil);
    void addStencilFlag() { stencilFlags.append(false); }

    // Part-record queries (the contact model holds the part table).
    kyPartRecord* partByName(const QString& name) const;
    QVector<int> neighbourParts(int part) const;
    QVector<int> adjacentParts(int part) const;
    QVector<int> otherPartsInCommonGroup(int part, int other) const;
    int subAreaRecordCount() const;
    int subAreaRecordWithParts(const QVector<int>& parts) const;
    int countFreeBodies() const;

    // Project open and save. openProject fills the scene from the project
    // file and every file it names: 0, or the code of the first step that
    // failed (1, 3, 4 project file or a part mesh, 9 hole definitions, 10 a
    // net's structure, layers or stiffness, 16 a net's initial gaps) with the
    // failing file as error detail; a failed open leaves an empty scene.
    int openProject(const QString& path);
    // The companion files an open went on without (a links, grid, monitor,
    // stencil, stages or installed-fixtures file, or the project's fixture
    // library, that was there but could not be read whole): one message per
    // file, naming it and saying why. Filled by openProject and
    // loadFixtureModelsAndLibrary.
    QStringList unreadCompanions;
    void noteUnreadCompanion(const QString& message);
    // The texts of the "Files not read" warnings the open showed about
    // them, each written once in the session log where it was shown.
    QStringList filesNotReadWarnings;
    // Why the last companion reader that failed refused its file, naming the
    // file (and the line where there is one).
    QString lastReadError;
    // Mode 1 saves under the new path (save as): the project's input files
    // are carried into the new folder (under a free name where a different
    // file of that name is there already) and the scene then names the new
    // files. Any other mode saves in place, keeping the companions that the
    // open could not read whole. All files are written or none: 0 when every
    // file was written; 12 when one could not be or a save as would write
    // over a file of the project it comes from, 4 when a hole fits no
    // sub-area; the error detail then names the first file that failed, and
    // every file on disk is as before.
    int saveProject(const QString& path, int mode);
    // One file of a save: where it goes and what it holds.
    struct SavedFile {
        QString path;
        QByteArray bytes;
    };
    // The files a save in place under path writes, in the order it writes
    // them (the project file last), and in d the description the saved
    // project file holds (d starts as the scene's). Companions the open could
    // not read whole are not among them (kept, when given, lists them). 0
    // when every file was formed; 12 with *failedFile and *why when an
    // initial-gap file cannot be read, 4 when a hole fits no sub-area.
    // Without results, the default net's file carries no displacements.
    int formSaveInPlace(const QString& path, kyProjectDescription& d, QVector<SavedFile>& files, QStringList* kept,
                        QString* failedFile, QString* why, bool withResults = true);
    // A digest of the files a save in place would write now (names and
    // bytes), the calculated displacements left out; empty when they cannot
    // be formed. Two equal digests mean that a save would write the same
    // project (a calculation, or results that are no longer current, do not
    // count).
    QByteArray saveInPlaceFingerprint();
    // base, then the installed-fixtures, hole-map, links and stages files;
    // base is the file name less its extension (the whole name without one).
    static QStringList projectSubFileNames(const QString& path);
    // The line-geometry file of a part mesh: ".stl" in any case becomes
    // ".lef"; a name without ".stl" gets ".lef" added.
    static QString lineGeometryFileOf(const QString& mesh);
    // Companion files (absolute paths) that the open found but could not
    // read whole (links, stages, installed fixtures, stencils, the fixture
    // library): a save in place keeps them as they are.
    QSet<QString> companionsNotReadWhole;
    // Notes the file when it exists and is a file.
    void noteCompanionNotReadWhole(const QString& path);
    // Part meshes (1 with the file as detail) and hole definitions (9).
    int loadPartModels();
    // The part's ".lef" segments as line objects of the part (the scene box
    // grows over them); a file that cannot be opened adds nothing.
    bool loadPartLineGeometry(int partIndex);
    // Nets, layers, vertex maps, diameter groups, problems and links.
    int createCalcNets();
    // One warning for the first pair of adjacent layers whose contact-node
    // normals point against each other (layers without a node are skipped).
    void checkPartNormals();
    // True when every layer without a contact node lies on a fixed part;
    // otherwise false, with the net of the first sub-area that breaks this
    // (0 when the sub-area has no net) in failingNet when one is given.
    bool checkMissingLayerNodes(int* failingNet = nullptr) const;
    // Rebuilds every net's per-part vertex maps (after a change of the
    // quadrangle tolerance).
    void reinterpolateNets();
    // Stencil file (the data folder's "initGapStencil.bin" for an empty
    // path): appends its stencils, each with a clear flag; 0, or 1 when the
    // file cannot be opened or is no whole stencil file (nothing appended).
    int loadStencils(const QString& path);
    // Writes every stencil, whole; false with the file as error detail.
    bool saveStencils(const QString& path);
    // Point location on the nets (net number 0 the default net, k the k-th
    // further net). The quadrangle of the part that holds the point (within
    // quadTolerance), its position in the net's list, -1 and null when none.
    int findNetQuadrangleAtPoint(int part, QVector<int> parts, int net, const kyV3d& point,
                                 kyCalcQuad** found) const;
    // The same among the quadrangles of the net node nearest to the point;
    // the position in that node's list, -1 when none.
    int findNetQuadrangleNearNode(int part, QVector<int> parts, int net, const kyV3d& point,
                                  kyCalcQuad** found) const;
    // The grid cell of the quadrangle that holds the point: its corner node
    // indices and positions.
    bool findQuadCellAtPoint(const kyV3d& point, const kyCalcQuad* quad, int corners[4],
                             kyV3d positions[4]) const;
    static bool quadCellLocalCoords(const kyV3d corners[4], const kyV3d& point, float* u, float* v);
    // The field value at a point of the part relative to the listed parts,
    // from the last active further net that holds the point, else the
    // default net; false (value -1e10) when none does.
    bool findGapAtPoint(int part, QVector<int> parts, const kyV3d& point, int field, float* value,
                        int vertex) const;
    // Field extremes over the active nets (1e9 and -100 when nothing counts).
    float minGapInNets(int field) const;
    float maxGapInNets(int field) const;
    float minFieldOfPartInNets(int field, int part, QVector<int> parts) const;
    float maxFieldOfPartInNets(int field, int part, QVector<int> parts) const;
    // Extremes of the displayed field over the shown parts (the parts with a
    // display list and the visible parts); |result| < 1e-4 gives 0.
    float minOfShownField() const;
    float maxOfShownField() const;

    // Holes on the nets, run once by the model build in this order. Holes on
    // no quadrangle of the default net are deleted (their count returned).
    int deleteHolesOutsideNets();
    // The positions, in the hole definitions as read, of the holes the open
    // deleted (ascending); what the open reads afterwards (stages, installed
    // fixtures) names holes by those positions and is renumbered with them.
    // Empty outside an open.
    QVector<int> holesDeletedAtOpen;
    // The position now of the hole at position k of the definitions as read,
    // -1 when that hole was deleted by the open.
    int holeIndexAfterOpenDeletions(int k) const;
    // Renumbers the hole indices of a stage read in the open: a fixture in a
    // deleted hole is dropped (said in the session log), history and
    // friction records of a deleted hole are left without a hole. The number
    // of fixtures dropped.
    int renumberForDeletedHoles(kyStage& stage) const;
    void computeHoleFrames();
    bool holesNeedStackPositions() const;
    void computeHoleStackPositions();
    // Entry j of every hole's netLocations: its sub-area in net j, -1 when
    // it has none there.
    void assignHoleSubAreas();
    // Each hole's gap: the sum of the non-negative gaps across its stack.
    void updateHoleGaps() override;

    // The holes after an edit that adds, deletes or moves holes stand on
    // the nets as a reopen of the saved project places them: each hole as
    // the hole definitions keep it (one point per part, its parts in the
    // order of its sub-area's members, the first of them its pivot) on its
    // quadrangle of the default net, with its local coordinates, normal and
    // display frames; then the sub-areas of all holes in every net, in
    // scene order (the first hole gets the nearest node). The fixtures of
    // every stage in a hole whose place changed follow it. What changed is
    // recorded in `change` when one is given, for undoHolePlacement.
    void placeHolesAsReopened(kyHolePlacementChange* change = nullptr);
    // Puts back the values a placement changed; each hole and fixture only
    // while it still holds what the placement left (false when one did
    // not).
    bool undoHolePlacement(const kyHolePlacementChange& change);
    // Why the hole cannot stand where its points are: a save lists it under
    // no sub-area (no sub-area has just its parts), or it would lie on no
    // quadrangle of the default net, so that a reopen would delete it. Empty
    // when it can. Edits ask this before they add or move a hole.
    QString holePlacementProblem(const kyThroughConnectionTerm& hole) const;

    // Initial-gap files (kyNetSceneInitialGapFiles.cpp). Every net's
    // initial-gap file, default net first, copied from the file the net was
    // read from with the node pairs found in the model carrying their
    // current initial gap (and, in the default net's file, the two nodes'
    // displacements along their normals): folder + name + "_initgap<k>.dat",
    // or with an empty name folder + the source's file name. The stencil file
    // goes beside them. All files are formed before any is written; false
    // (nothing written, the failing file as error detail) when a source
    // cannot be read, a data line does not parse or a file cannot be written.
    bool writeInitialGapFiles(const QString& folder, const QString& base, QStringList* written = nullptr);
    // writeInitialGapFiles into the project's "BestFit/" folder with the name
    // "BestFit", when that folder exists: why nothing was written (no such
    // folder, the file that failed), or empty with the files in *written.
    // The reason is logged, headed by what.
    QString writeBestFitCopies(const QString& what, QStringList* written = nullptr);
    // The nets' files writeInitialGapFiles writes (without the stencil
    // file), formed but not written; false as there.
    struct InitialGapFile {
        int net = 0;
        QString path;
        QByteArray bytes;
    };
    // The default net's rows carry the nodes' displacements along their
    // normals only with results and while the results are those of the
    // project as saved (resultsOfTheSavedProject: every net a Calculate
    // solves holds those of the project as it stands, calculated with no
    // input the files do not keep where a reopen calculates other results);
    // otherwise they are written as the other nets' rows, which the reader
    // takes as not calculated.
    bool formInitialGapFiles(const QString& folder, const QString& base, QVector<InitialGapFile>& out,
                             bool withResults = true) const;
    // Why a save refuses a project whose initial-gap file cannot be formed.
    static QString initialGapFailure();

    // Coordinate grid: 0, 1 cannot open, 3 a point line of fewer than four
    // tokens or a declared "NumLines" that differs from the polylines read
    // (the polylines read stay, without shapes). A previous grid is dropped.
    int readCoordinateGrid(const QString& path);
    void clearCoordinateGrid();
    QVector<kyGridLine> gridLines;       // parallel to gridNames; shapes owned

    // Project file.
    int readProjectFile(const QString& path);
    // The project file that names the files of the description (a save
    // writes it with its companions).
    QByteArray projectFileBytes(const QString& path, const kyProjectDescription& description) const;
    // The bytes of the non-ASCII file names the project file was read with,
    // by the name as decoded, so that a save writes them back unchanged.
    QHash<QString, QByteArray> projectFileNameBytes;

    // Stages file: the stage count, then every stage record. False when the
    // file cannot be written whole (the old file then stays).
    bool writeStages(const QString& path);
    // A clamp's result is a result: it is written only with results, while
    // they are those of the project as saved (resultsOfTheSavedProject),
    // for the clamps of the current stage (refreshed
    // first, refreshTermValues); every other clamp's record says "not
    // computed".
    QByteArray stagesFileBytes(bool withResults = true);
    // 0 on success (the stages are appended, the current one relinked); 1
    // when the path is empty, the file cannot be opened or any record fails,
    // and then the scene is left as it was.
    int readStages(const QString& path);

    // Fixture glyph shapes, hole markers and the fixture library of the
    // project's folder, else the built-in one; false (code 20 for the caller)
    // when the shapes fail or neither library reads.
    bool loadFixtureModelsAndLibrary(const QString& projectPath);

    // Fastening files and fastener commands.
    // Installs the default fastener of every hole the ".slv" file lists; false
    // when the file cannot be read, default fasteners are missing, or a
    // default fastener is not in the library.
    bool readSlvFile(const QString& path);
    // What the last readSlvFile or readInstalledFixtures did: the fixtures it
    // installed that the stage holds afterwards, how many of them took the place of one the hole held, the
    // listed holes that kept a fixture of another kind, the file's fixtures
    // dropped for naming no hole, those installed in the hole at their
    // recorded position under another number than the file's (holes were
    // deleted since it was written), those dropped because no hole is at
    // their recorded position any more, and the listed numbers passed over
    // (no number, no hole, listed before).
    struct FasteningLoad {
        int installed = 0;
        int replaced = 0;
        int kept = 0;
        int dropped = 0;
        int moved = 0;
        int gone = 0;
        // Blocks left out because a later block of the file names the same
        // hole, and blocks without a position whose number now names a hole
        // of another name than theirs (a hole's name).
        int superseded = 0;
        int misnamed = 0;
        int passedOver = 0;
        // A ".slv" file's entries passed over, with their lines, after the
        // file's name; empty when none was.
        QString passedOverText;
    };
    FasteningLoad lastFasteningLoad;
    // Installs the named library fixture into (or, with remove, removes the
    // fixtures from) the holes of the part with these names; the count of
    // fixtures changed. warnings becomes true when a line went to the log.
    int runFastenerCommand(int partIndex, const QStringList& holeNames, const QString& fixtureName,
                           bool remove, bool& warnings);
    // The ".slv" text of the current fasteners and the spreadsheet table of
    // the installed fixtures per part.
    QByteArray slvText() const;
    QByteArray fastenerTableText() const;
    // The default-fastener dialog that readSlvFile opens when holes lack a
    // default fastener: a window that has the dialog installs a runner
    // returning the dialog's result (0 when finished); without one the
    // prompt service stands in. Null removes the runner.
    using DefaultFastenerDialogRunner = int (*)(kyNetScene* scene);
    static void setDefaultFastenerDialogRunner(DefaultFastenerDialogRunner runner);
    // Runs the default-fastener step for the scene as readSlvFile does; the
    // dialog's result (0 when finished).
    static int runDefaultFastenerDialog(kyNetScene* scene);
    static bool hasDefaultFastenerDialog();

    // Monitor points. Reads the monitor files of the net (its share of the
    // project's monitor files) into the monitor-point set and makes one label
    // per point: 0, or 19 with the failing file as error detail, and then
    // the set and its labels are as they were.
    int loadMonitorMatrix(int net);
    // Deletes every monitor point and its label.
    void clearMonitorPoints();
    // The values of every monitor point from the results of the solved net:
    // over the net's nodes on the point's part, in net order (i = 0, 1, ...),
    // v(i) = -10 (applied force . normal) - (force . normal), and value e of
    // the point's d values is the sum of coefficient (i d + e) times v(i)
    // (a coefficient beyond the list counts as 0). A point without
    // coefficients keeps its values.
    void computeMonitorPointValues(const kyCalcNet* net) override;
    // One line per monitor point: name, position and every component that
    // the monitor tree shows. Nothing is written when the file cannot be.
    bool writeMonitorReport(const QString& fileName) const;
    // Which components the report writes: the workspace installs the check
    // of its monitor tree; without one every component is written.
    using MonitorComponentCheck = bool (*)(int type, int component);
    static void setMonitorComponentCheck(MonitorComponentCheck check);

    // Installed-fixtures file of the current stage; why it failed in *error.
    bool writeInstalledFixtures(const QString& path, QString* error = nullptr);
    QByteArray installedFixturesBytes() const;
    // Adds the file's terms to the current stage (which loses its own terms
    // first with replaceStage) and links the hole fixtures to their holes:
    // the hole the block names when it lies at the position the block
    // records, else the hole that does (the numbering moved); a fixture
    // whose recorded position holds no hole any more is dropped and named
    // in the log. A block that records no position keeps its hole number,
    // unless its name is a hole's name and the hole of that number has
    // another: then it is dropped and named in the log. Of two blocks for
    // one hole the later is installed. False, with the scene unchanged and
    // lastReadError naming the file and the line, when the file cannot be
    // read, any block is not valid (a value that should be a number and is
    // none among them), or the file holds more blocks than "numFixtures"
    // announces or anything else after its last block.
    bool readInstalledFixtures(const QString& path, bool replaceStage = false);

    // Hole definitions file: 0, 1 cannot open, 3 invalid content (the hole
    // list and the scales then unchanged).
    int readHoleDefinitions(const QString& path, int partCount, int subAreaCount);
    // The hole definitions file a save writes: 0, or 4 for a hole whose parts
    // match no sub-area (named in the error detail with the path; the bytes
    // untouched).
    int holeFastenerMapBytes(const QString& path, QByteArray* bytes);
    kyHoleTerm* holeBySubAreaAndIndex(int subArea, int index) const;

    // Look-ups of holes and current-stage terms.
    kyHoleTerm* holeAt(int index) const;
    kyStage* currentStagePtr() const;
    kyThroughConnectionTerm* stageTermAt(int position) const;
    int stageTermCount() const;
    int indexOfStageTerm(const kyThroughConnectionTerm* term) const;
    int indexOfHole(const kyHoleTerm* hole) const;
    // The position of the first term of the current stage with the term's
    // values (kyThroughConnectionTerm::sameValues: its selection and
    // highlight do not count, as a statement's text carries neither); -1
    // when none, or without a current stage.
    int indexOfEqualTerm(const kyThroughConnectionTerm& term) const;
    void stageIndicesOfTerms(const QVector<kyThroughConnectionTerm*>& terms, QVector<int>& out) const;
    void holeIndicesOfHoles(const QVector<kyHoleTerm*>& list, QVector<int>& out) const;
    kyHoleTerm* holeContainingSubArea(int subAreaIndex) const;
    kyHoleTerm* holeBySubAreaId(int subAreaIndex) const;
    QVector<kyThroughConnectionTerm*> selectedTermsOfType(int selectionMode) const;
    QVector<kyHoleTerm*> selectedHoles() const;
    bool holesOfSameDiameter(int holeIndex, QVector<int>& out) const;
    bool termsLikeTerm(int position, QVector<int>& out) const;
    QVector<int> fastenersOfHoleDiameter(float diameter) const;
    QVector<int> fastenersNamed(const QString& name) const;
    void diameterRange(float& minimum, float& maximum) const;
    void forceRange(float& minimum, float& maximum) const;
    float minHoleDistance() const;
    kyV3d holeToHoleVector(int i, int j) const;
    // Among the free markers (-1), the position whose candidate hole has the
    // largest gap; -1 and gap -10 when none.
    int freePositionWithMaxHoleGap(const QVector<int>& candidateHoles, const QVector<int>& markers,
                                   float& gap) const;

    // Changes of fixtures, holes and links (on the current stage).
    bool installFixtureInHole(const kyThroughConnectionTerm* prototype, int holeIndex);
    bool installDefaultFastener(int index, int holeIndex);
    bool insertTermAt(const kyThroughConnectionTerm* term, int position);
    bool addTermCopy(const kyThroughConnectionTerm* term);
    void setStageTermAt(int position, kyThroughConnectionTerm* term);
    bool setFastenerForce(int position, float force);
    bool setHoleFastened(int holeIndex, bool fastened);
    bool removeStageTermAt(int position, bool red = false);
    bool deleteHole(kyHoleTerm* hole);
    void relinkHolesToStage();
    void sortHoleParts();

    // Stages.
    void setCurrentStage(int index);
    kyStage* createStage(const QString& name);
    void deleteStage(int index);
    void copyStage(int index);

    // Display geometry of the holes and part lines.
    void createHoleMarkers(float scale);
    // The selected holes through the part moved by distance along their
    // normals there, and placed on the nets again; none moves when one would
    // stand where a reopen does not keep it (said in a box). The number
    // moved.
    int moveSelectedHoles(int partIndex, float distance);
    void rebuildPartLines(float width);
    // Rebuilds the coordinate-grid tubes (radius the grid scale) and the part
    // line tubes (ten times that) in the grid colour.
    void rebuildBalls();
    // The grid colour on every coordinate-grid line.
    void updateGridLinesColor();

    // Diameter groups and the fastener-hole links file.
    int diameterGroupIndex(float diameter) const;
    void addHoleToDiameterGroup(kyHoleTerm* hole);
    void removeHoleFromDiameterGroup(kyHoleTerm* hole);
    void createDiameterGroups();
    void applyDefaultFastenerNames();
    bool allHolesHaveDefaultFasteners() const;
    // The fastener-hole links file a save writes: the named groups.
    QByteArray diameterGroupsBytes() const;
    int readDiameterGroups(const QString& fileName);
    // Whether the holes of this size are in a hidden diameter group.
    bool holeSizeHidden(float size) const override;

    // ---- Gap vectors and gap files (kyNetSceneGapFiles.cpp).
    // Appends one entry per sub-area holding the initial gap of each record.
    void getSubAreaGaps(kyGapVector& gaps) const;
    // One entry per sub-area, each with one value per record.
    bool isCompleteGapVector(const kyGapVector& gaps) const;
    // Sets every initial gap from a complete gap vector (nothing else); false,
    // and nothing changed, for one that is not complete.
    bool setSubAreaGaps(const kyGapVector& gaps);
    // The gap binary file of the initial (or the current) gaps, and its size.
    QByteArray gapBinaryBytes(bool initial) const;
    // The same with every value given by value(sub-area index, gap record);
    // reads nothing but the sub-areas' record counts.
    QByteArray gapBinaryBytes(const std::function<float(int area, int layer)>& value) const;
    qint64 gapBinarySize() const;
    // Writes the gap binary file whole. A gap holding values that are not
    // numbers logs one entry per such value and goes whole to the name with
    // its ".bin" suffix replaced by ".bad" (".bad" appended without one),
    // the file of the given name left as it was; the result is then false.
    // False also when the file cannot be written (why in *error). writtenName
    // receives the name written to.
    bool saveGapToBin(const QString& fileName, bool initial, QString* writtenName = nullptr,
                      QString* error = nullptr) const;
    // The gap vector of a gap binary file; empty when the name does not end
    // with "bin" (any letter case), the file cannot be opened, a count differs from
    // the model, the file ends early or a value is not a finite number, and
    // then why (when given) says which, naming the file. The scene is not
    // changed.
    kyGapVector readGapBin(const QString& fileName, QString* why = nullptr) const;
    // readGapBin applied as the initial gap (calculation outdated, indicator
    // green); on failure nothing changes, why says why and, with errorBox,
    // the box "Cannot read gap from file:" is shown with the reason.
    bool loadGapFromBin(const QString& fileName, bool errorBox, QString* why = nullptr);
    // The gap statistics file: the gap binary layout over the sub-areas with
    // no layer of part -1 (the others get 0). The name must end with
    // ".bin" (any letter case); applied as loadGapFromBin does, all or
    // nothing; why says why it failed.
    bool loadGapStatisticsFromBin(const QString& fileName, QString* why = nullptr);
    // The initial gaps of every net from the folder's files whose names hold
    // "initgap" followed by the net index (or "initgap_net" and the index,
    // as the saved gap text files are named), copied beside the project: 0,
    // 5 fewer such files than nets, 6 a net without its file, or the gap
    // reader's code; on failure the model keeps its gaps and file names and
    // lastReadError names the folder or file (and line) and says why.
    int loadGapFromTxt(const QString& folder);
    // The net number of an initial-gap text file's name: the whole number
    // after "initgap" or "initgap_net"; -1 when the name has none.
    static int gapTextFileNet(const QString& name);

    // ---- Gap statistics of the verification tools (kyNetSceneGapStatistics.cpp).
    // Histogram of the non-negative values over the gap scale (m bounds, m + 1
    // entries: [0, b0], (b(k-1), b(k)], above b(m-1)); the count of values in
    // [0, threshold]. Negative and NaN values count nowhere.
    int gapHistogram(QVector<float> gaps, QVector<int>& histogram, float threshold) const;
    // Share in percent of the sub-areas whose largest gap is at least x,
    // among those the last calculation gave gaps (a sub-area whose every
    // record reads -1 belongs to a net not solved); 0 without any.
    float percentSubAreasWithGapAtLeast(float x) const;
    // Force of the fastener at stage position i from the gap at its hole:
    // ((g - rigidity) x stiffness + forceAbs) / 10, rounded half away from
    // zero; 0 when the term is no installed fastener or its hole has no
    // sub-area in the default net.
    double fastenerForceEstimate(int i) const;
    // The force the fastener colours, the force range and the fastening
    // labels show for the rivet or fastener at stage position i: its forceN
    // while the stiffness is 0, else the estimate above with a negative
    // estimate read as 0.
    float shownFastenerForce(int i) const;
    // 1000 when the hole holds a fastener, else 0.
    double holeFastenerMarker(int holeIndex) const;
    // A copy of the group's default fastener name (empty outside the list).
    QString groupDefaultFastenerName(int group) const;
    // The gap cloud's files: names ending in ".bin" in any letter case,
    // ascending by name without regard to case (kyGapCloudNames::gapFiles).
    static QStringList gapCloudFiles(const QString& folder);
    // The row of cumulative shares 100 (S0 + ... + Sk) / T, k < bounds, of a
    // summed histogram (single precision, two decimals and three blanks
    // each, "\r\n" at the end); 0.00 throughout when nothing was counted.
    static QString cumulativeShareRow(const QVector<int>& histogram, int bounds);
    // One case of the random-force test: every gap file of the folder
    // calculated with the installed fixtures and one row of the summed
    // distribution appended to the report (its header first when the file is
    // empty). False when a file cannot be loaded or a calculation fails (no
    // row then).
    bool runGapTestCase(const QString& folder, const QString& reportFile, int leaveOutPart);

    // ---- Trial-point check (kyNetSceneTrialPoints.cpp). Reads the data
    // folder's "gaps_TEST/boundsVerifyGap.txt" (gap scale bounds and the gap
    // quadrangle) and "gaps_TEST/trialPointsVerifyGap.txt", chooses the
    // trial sub-areas and appends the nearest-node report to
    // "nearestCnodeTry.txt" of the working folder.
    void verifyGapAtTrialPoints();
    // The default gap scale, 56 bounds each once: 0.01 to 0.39 in steps of
    // 0.01, 0.4 to 1.9 in steps of 0.1, then 2.
    static QVector<float> defaultGapScale();
    QVector<kyTrialPoint> trialPoints;

    // ---- Initial gaps from the stencils (kyNetSceneStencilGaps.cpp,
    // kyNetSceneStgData.cpp, kyNetSceneStgFile.cpp, kyNetSceneGapReset.cpp).
    // The settings the stencils are interpolated with.
    kyInterpolationSettings interpolationSettings() const;
    // Before the fastener at a stage position is removed (runs when the
    // stiffness is positive): the master point named like its hole in the
    // stencil of parts 1 and 2 gets the value 10000, and the initial gap is
    // interpolated again and loaded into the default net's problem.
    void updateStencilForTerm(int position);
    // Sets the initial gap of every layer pair whose parts a stencil covers
    // from that stencil (its calculated gap becomes -1); pairs the stencil
    // cannot reach take the inverse-square-distance mean of the three
    // nearest nodes with a gap, the search widening as far as the part's
    // nodes go. Writes the initial-gap files into the project's "BestFit/"
    // folder and marks the calculation outdated. Returns the number of pairs
    // left at -5000 (no three nodes with a gap anywhere), which are logged;
    // the pairs set go to *set, the copies to *copies and why none was
    // written to *notCopied (writeBestFitCopies).
    int interpolateGapFromStencils(int* set = nullptr, QStringList* copies = nullptr, QString* notCopied = nullptr);
    // Rebuilds every stencil's polynomials or side curves for the
    // interpolation type; the stencils that fall back to the bilinear value
    // are named in one warning.
    void applyStencilInterpolation();
    // Runs a gap data file through the stencils (mode 0 standard, 1 A/B, 2
    // C/D, 3 A/B/C/D, 4 A/B and C/D from two files; abStencil the A/B
    // stencil): per sample the master values are set, the initial gap
    // interpolated and written to data folder + "/gaps_TEST/" + base name +
    // "_lin"/"_trig"/"_spline" + "/". The stencils get their own values back
    // at the end. Every sample is read and checked first: 0 when the run
    // ended (lastStgDataFolder and lastStgDataSamples say what it wrote), 1
    // negative mode, unreadable file or no second file, 3 a line that does
    // not fit the stg template or files of different lengths (lastReadError
    // names the file and line and says what was expected: nothing written,
    // nothing changed), 4 the output folder or a sample's file could not be
    // written (lastReadError names it; lastStgDataSamples counts the samples
    // written before; the stencils get their values back), 5 no stencil.
    int readStgData(const QString& path, void (*progress)(int, int), int mode, int abStencil);
    QString lastStgDataFolder;
    int lastStgDataSamples = 0;
    // The gap binary file of the initial gaps: int32 sub-area count, then per
    // sub-area int32 record count and float32 values.
    bool saveInitialGapBinary(const QString& path, QString* error = nullptr) const;
    // Assign the values of one sample; false after the error box.
    bool setStgValuesStandard(const QVector<float>& values, int line);
    bool setStgValuesAB(const QVector<float>& values, int abStencil, int line);
    bool setStgValuesCD(const QVector<float>& values, int abStencil, int line);
    // Reads a stencil file (kyStgFile): creates or refills one stencil per
    // slot block and, with a method value of 1 or more, runs the three-point
    // reset after each block. 0, or a kyStgFile result (-1 cannot open, -2 a
    // block without master point, -3 a line breaks its rule, its line in
    // *failedLine); a refused file changes nothing. Cancelling the question
    // about an existing stencil keeps the blocks before and returns 0. *done
    // receives a line for each block read or kept and each three-point
    // reset, saying what it did.
    int resetGapWithStencil(const QString& fileName, int* failedLine = nullptr, QStringList* done = nullptr);
    // The contact node of the part nearest to the point (the first of equally
    // near ones); -1 when the part has none.
    int nearestContactNodeOfPart(const kyV3d& point, int part) const;
    // The first stencil of the part pair, in either order; -1 when none.
    int findStencil(int partA, int partB) const;
    // Writes every stencil as a ".stg" file named kyStgFile::derivedName of
    // the chosen name: all files or none. False with a message naming the
    // first file that failed; true with the files' names in written.
    bool writeStencilTemplates(const QString& chosen, QString* error = nullptr, QStringList* written = nullptr);
    // The three-point reset: with method >= 1, exactly three reset points and
    // three point lines, moves the pivot part rigidly so that the points
    // reach their slot parts and replaces the initial gaps on both sides of
    // the pivot part in every sub-area (kyNetSceneGapReset.cpp). False, with
    // why in *why (and logged), when it changed nothing.
    bool resetGapBy3Points(int method, int pointLines, QString* why = nullptr);
    // The node's position moved by sign times the initial gap towards the
    // slot part along its normal; (0, 0, 0) when none is found.
    kyV3d pointAcrossGap(int node, int pivotPart, int slotPart, float sign) const;
    // ---- Best fit (kyNetSceneBestFit.cpp). The readers return 0, or a
    // kyBestFitFile result (-1 cannot open, -2 gap values without a working
    // table, -3 a line breaks its rule, its line in *failedLine); a refused
    // file changes nothing.
    // Clears the tables and reads a pattern into the pattern table, the
    // quadrangles, the parts and the counts (not the working table).
    int readBestFitPattern(const QString& path, int* failedLine = nullptr);
    // Appends the records of a measurement file whose blocks hold
    // bestFitNodeCount rows and replaces the parts.
    int readBestFitMeasurements(const QString& path, int* failedLine = nullptr);
    // Clears the tables and reads a gap file into both point tables, the
    // quadrangles, the parts and the counts.
    int readBestFitGap(const QString& path, int* failedLine = nullptr);
    // Only the gap values (into the working table, from its first entry on)
    // and the parts of a gap file.
    int readBestFitGapValues(const QString& path, int* failedLine = nullptr);
    // The gap file of the working table, written whole; false (nothing
    // written, *error says why) without best-fit points or when it cannot be
    // written.
    bool writeBestFitGap(const QString& path, QString* error = nullptr) const;
    void clearBestFitData();
    void copyBestFitPatternNodes();
    // The fit: every working-table point gets the bulk-data id of its contact
    // node (the node of the pivot part within 1e-5, else the nearest node of
    // the net with the most nodes; the distance is logged) and its gap: at a
    // best-fit point (pivot - joined) . unit pivot normal, at an additional
    // point the interpolation below. Then writes the gap file
    // kyBestFitFile::gapFileName(measurementFile). False (with the reason
    // logged, tables kept) when the measurements do not cover the best-fit
    // points or the gap file cannot be written.
    bool generateBestFitGap(const QString& measurementFile);
    // Gap at additional point j: the bilinear value over the first best-fit
    // quadrangle that has the nearest best-fit point as a corner; -5000 when
    // there is none or it is degenerate.
    float interpolateAddedPointGap(int j) const;
    // Sets the initial gap of every layer pair joining two best-fit parts to
    // minus the gap interpolated over the quadrangle that holds its node (on
    // the pivot part when it has one there), else the quadrangle with the
    // nearest corner centroid; the current gap becomes -1. Pairs whose value
    // cannot be interpolated keep their gaps and are logged. Writes the
    // initial-gap files into the project's "BestFit/" folder and marks the
    // calculation outdated. Returns the number of pairs left unchanged; the
    // pairs reset go to *changed, the files written to *written, and why
    // none was written (no "BestFit/" folder, a file that failed) to
    // *notWritten.
    int resetGapWithBestFit(int* changed = nullptr, QStringList* written = nullptr, QString* notWritten = nullptr);
    // The measurement import (kyBestFitImport) of a template into the output
    // file, written whole: 0, -1 when the template cannot be read or is
    // empty or the output cannot be written (or would replace the template),
    // -2 with an empty working table, -3 a template row that cannot be
    // filled (its line in *failedLine). A template whose path holds "_right"
    // is mirrored. The tables do not change.
    int fillBestFitData(const QString& templatePath, const QString& outputPath, const QByteArray& pivotText,
                        const QByteArray& joinedText, int* failedLine = nullptr);

    // Gravity-load list (kyNetSceneGravityList.cpp): replaces the gravity
    // matrices of the nets it names and returns the gravity vector; (0, 0, 0)
    // and no net changed on any failure (*code a kyGravityList result,
    // *error a message naming the list).
    kyV3d loadGravityFile(const QString& path, int* code = nullptr, QString* error = nullptr);

    // Drawing and the result values of the part colouring
    // (kyNetSceneDrawing.cpp): the display meshes of the loaded parts with
    // the contact-vertex maps of the nets, glyphs, holes and overlays.
    void prepareDrawing() override;
    void drawStageTerms(float range[2]) override;
    void drawTerms(const QVector<kyThroughConnectionTerm*>& terms, float range[2]);
    void drawHoles() override;
    void drawNetNodes() override;
    void drawCoordinateGrid() override;
    // The measurement points of every stencil whose flag is set; of stencil i.
    void drawStencils() override;
    void drawStencilPoints(int i);
    void updateFasteningInfoLabels() override;
    // Hole colouring (modes 0 to 2): the measure per hole layer, its range,
    // the coloured cones and the result arrows.
    void forEachHoleMeasure(
        const std::function<void(kyHoleTerm* hole, int layer, int nodeA, float measure)>& visit) const;
    void holeMeasureRange(float& minimum, float& maximum) const;
    void drawHoleMeasure() override;
    void drawDisplacementArrows() override;
    bool resultValueAt(int part, const QVector<int>& parts, const kyV3d& modelPoint, int field,
                       int vertex, float& value) override;
    void globalFieldRange(int field, float& minimum, float& maximum) override;
    void localFieldRange(int field, float& minimum, float& maximum) override;
    void updateTermFieldValues(int part, const QVector<int>& parts) override;
    // The values the results held give at the current stage's clamps and
    // probes (their results), taken anew for each whose value is not of
    // those results (a copy that an undo or redo put back, a term added or
    // changed since): the display's last calls of updateTermFieldValues
    // are replayed for it. One they give no value is not computed (3.4e38).
    void refreshTermValues();

    // The test view (kyNetSceneTestView.cpp). Every hole takes the normal
    // (in view order) of the first contact node, in sub-area and layer
    // order, within 0.001 of its position, and its part frames follow;
    // holes without such a node keep theirs. Returns the number of holes
    // whose normal was reset.
    int resetHoleNormals();
    // Red tubes along the hole normals and blue ones along the net normals
    // (at visible parts), length the distance of the first two holes times
    // the hole scale, with magenta spheres at their feet; nothing with
    // fewer than two holes. The net normals keep the hole normals shown.
    void showHoleNormals();
    void showNetNormals();
    // The trial sub-areas of a gap verification (spheres of 6 s at their
    // first layer's node; the trial region's sides with the flag), and the
    // measurement points (spheres of 12 s) or, with the flag, the sub-areas
    // outside the trial list and the region. Nothing while the trial
    // selection is not in use.
    void showTrialNodes(float size, bool withQuadrangle);
    void showMeasurementPoints(float size, bool subAreaView);
    // Deletes the test-view tubes.
    void clearTestViewLines();
    void drawTestView() override;
    // Tubes of the test view (model points), owned.
    QVector<kyGlGeoLine*> testViewLines;

    // Result balls (kyNetSceneBalls.cpp). Each display first empties both
    // display-object lists (the force displays once their checks passed).
    void clearTestView();
    void updateNodeBalls(bool show);
    void updateHoleBalls(float& minimum, float& maximum, bool allHoles);
    // The force and distance displays answer whether they drew their balls;
    // when not, they said why (rainbow balls off, nothing calculated or
    // loaded, the start quadrangle not given, no distances). The hole force
    // display gives the range of the forces it drew.
    bool showHoleForceBalls(const QVector<float>& forces, float* minimum = nullptr, float* maximum = nullptr);
    bool showNodeForceBalls(float& minimum, float& maximum);
    // The per-hole list that the mean (field 12) or maximum (13) force
    // display shows: the current net's, which the force calculation and the
    // force results file fill. Empty for other fields or without a net.
    QVector<float> holeForceList(int field) const;
    // The part whose quadrangles the geodesic display shows (0 when a node
    // of the current net lies on part 0, else 1) and their count.
    int geodesicPart(int* quadCount) const;
    // Asks for the start quadrangle and shows the distances that `distances`
    // gives for it: per quadrangle of the part, centroid x, y, z (model) and
    // distance (3.4e38 unreached); an empty answer means no result.
    bool showGeodesicDistance(float& minimum, float& maximum,
                              const std::function<QVector<float>(int start, int part)>& distances);
    // The same with the distances over the part's quadrangle graph of the
    // current net (kyNetGeodesic::partNodeDistances).
    bool showGeodesicDistance(float& minimum, float& maximum);

    // Picking and screenshots (kyNetScenePicking.cpp).
    int pickTermAtRay(const kyV3d& origin, const kyV3d& direction) override;
    bool pickTermAtRay(const kyV3d& origin, const kyV3d& direction, int& picked);
    bool pickPartAtRay(const kyV3d& origin, const kyV3d& direction, kyV3d& hit, int& part,
                       kyV3d* normal = nullptr);
    // Where a ray meets one visible part: the hit nearest the ray's origin
    // on that part and the face's normal, in model order.
    struct PartHit {
        int part = -1;
        kyV3d point;
        kyV3d normal;
    };
    // Every visible part the ray meets, nearest first (on a tie the lower
    // part index first).
    QVector<PartHit> partsAtRay(const kyV3d& origin, const kyV3d& direction);
    // The value of the field under a ray as the view shows it, for Point
    // explore: the parts drawn see-through are looked through, and of the
    // others, nearest first, the first that shows the field relative to its
    // display list and holds a value at its hit gives it (so a click on the
    // body of a part that lies in front of a coloured contact area reads
    // that area's value). Where none does, the nearest part that is not
    // see-through answers when it has no display list (relative to none).
    // False (value untouched) when no part the view shows has a value there.
    bool fieldValueAtRay(const kyV3d& origin, const kyV3d& direction, int field, float* value);
    bool pickTermsInRect(const float a[2], const float b[2], kyCamera& camera, QVector<int>& out);
    // The path a screenshot named after `name` gets in folder + "/screenshots/"
    // (the folder is made); with an empty name the dialog's choice.
    QString screenshotPath(const QString& folder, const QString& name);
    // The view's frame with the legend and the labels painted over it.
    QImage screenshotImage();
    // False when nothing was written (dialog cancelled, no frame, failed
    // write; a failed write is logged, why in *error). *path receives the
    // file's name (empty when the dialog was cancelled); a name chosen
    // without a suffix gets ".png".
    bool saveScreenshot(const QString& folder, const QString& name, QString* path = nullptr,
                        QString* error = nullptr);
    // ---- Contact-model exports of the current net (kyNetSceneExports.cpp)
    // and the net export (kyNetSceneNetExport.cpp). Files are written whole.
    // Contact-zone file: the sub-areas with a closed layer pair (|gap| <
    // 1e-5) and their nodes; false when the file cannot be written.
    bool exportContactNodes(const QString& path);
    // A LOAD card and one FORCE* card per calculation node with a load or
    // contact force that lies on exactly one node of the bulk-data model
    // (-10 x fixture load - contact force). Empty without a model.
    QByteArray exportContactForces() const;
    QByteArray exportContactForces(const kyBdfModel* model) const;
    // Small-field bulk data of the closed layer pairs (MPCADD, MPC, GRID,
    // SPCADD, FORCE, SPCD, SPC1, ENDDATA), with the MPC sets of the model's
    // own multipoint constraints, written at the device's position. Nothing
    // is written when no pair is closed (true) or when an id would not fit
    // its 8-character field (false, errorDetail says which); false also when
    // the device refuses a write.
    bool writeContactBulkData(QIODevice* device);
    bool writeContactBulkData(QIODevice* device, const kyBdfModel* model);
    // Set-id file of that bulk data, named by contactSetIdFileName(path);
    // false when it cannot be written.
    bool exportContactNastran(const QString& path);
    // path with the extension of its file name replaced by ".ntc" (".ntc"
    // appended when it has none): never the path itself.
    static QString contactSetIdFileName(const QString& path);
    // One ".net" file per part: path without the suffix of its file name +
    // "_" + part name + ".net", all written or none. False when one cannot be
    // written (errorDetail names the first; no file is changed).
    // *written (when given) gets the files written.
    bool exportNet(const QString& path, QStringList* written = nullptr);
    // The net block text of one part (what follows the three header lines
    // of its file).
    QByteArray netBlockText(int partIndex) const;

    QVector<kyDiameterGroup> diameterGroups;
    QVector<kyStencil*> stencils;         // owned
    QVector<kyResetPoint> resetPoints;    // of the last stencil file read
    QVector<bool> stencilFlags;
    // Best-fit tables, emptied together by clearBestFitData: the points of
    // the pattern as read and the working table (the best-fit points first,
    // bestFitNodeCount of them, then the additional points), the measurement
    // records (pivot records, then joined records), the quadrangles (corner
    // numbers 1-based in the point tables; the best-fit quadrangles first,
    // then the additional ones) and the parts (pivot part first).
    QVector<kyBestFitPoint> bestFitPatternPoints;
    QVector<kyBestFit> bestFitMeasurements;
    QVector<kyBestFitPoint> bestFitPoints;
    QVector<std::array<int, 4>> bestFitQuadrangles;
    QVector<int> bestFitPartIds;
    // A pattern was read and waits for its gap file.
    bool bestFitPatternLoaded = false;
    // Sets the shown flag of stencil i (nothing outside the list).
    void setStencilShown(int i, bool shown);
    // A copy of entry i of the best-fit point table (a default entry outside).
    kyBestFitPoint bestFitPointAt(int i) const { return bestFitPoints.value(i); }
    int bestFitNodeCount = 0;
    int additionalNodeCount = 0;
    int bestFitQuadrangleCount = 0;
    int additionalQuadrangleCount = 0;
    QStringList gridNames;
    int firstBulkDataId = 5550000;
    float gridScale = 1.0f;
    kyV3d quadTolerance = kyV3d(10.0f, 10.0f, 1.0f);
    int interpolationType = 0;
    int polynomialDegree = 4;
    int splineGridFactor = 5000;
    bool naturalSpline = true;
    bool excludeEdgePoints = false;
    QString gapCloudFolder;
    QVector<float> gapScale;
    QVector<kyV3d> trialRegion;
    QColor trialNodeColor = QColor(64, 255, 128, 255);
    QColor measurementPointColor = QColor(255, 128, 64, 255);
    QString cfemModelFile;
    QString cfemOutputFile;
    kyCfemModel* cfemModel = nullptr;     // owned

    // External-solver coupling (kyNetSceneCfem.cpp). Every path the control
    // file names must lie in the project's "cfem" folder; the solver program
    // is a setting, run with a time-out and a cancel. Failures leave their
    // text in cfemError.
    //
    // Reads "cfem/cfem.dat" of the project folder into a new coupling model,
    // matches its points and writes "projections.dat": the index of the first
    // point without a match, kyCfemModel::AllMatched, or one of the negative
    // codes of kyCfemModel (no control file, unreadable, projection file not
    // written).
    int readCfemModel(const QString& projectFolder);
    // Writes the contact run deck and contact bulk data, runs the solver and
    // writes the output files; false with cfemError on any failure. A
    // successful run says what it wrote in a box, after `finished` has run
    // (the caller's progress display closes there, not behind the box).
    bool runCfem(const std::function<void()>& finished = std::function<void()>());
    bool runCfemSolver(const QString& contactDeckPath);
    // 0 after reading the solver's displacement table, 104 when it cannot be
    // read; one entry per resultNodeIds entry. Where the table gives no
    // value (no row, a short row, "n/a" or a word that is no finite number)
    // the entry's components are NaN: not available.
    int readCfemResults(const QString& path, QVector<kyV3d>& translations, QVector<kyV3d>& rotations);
    // The output file, "outCFEM.dat" and "outGAP.dat": all three or none.
    // A point whose translation or rotation a node of weight above 0 does
    // not give gets "n/a" in its place and is listed in cfemNotAvailable.
    bool writeCfemOutput(const QVector<kyV3d>& translations, const QVector<kyV3d>& rotations);
    // Asks a running solver to stop (from the user interface while it runs).
    void cancelCfem() { m_cfemCancel = true; }
    // The solver program: the setting "CFEM solver", else the program's own
    // kyln_fesolve beside it. The time-out: "CFEM solver time-out" seconds.
    static QString cfemSolverProgram();
    static int cfemSolverTimeout();
    QString cfemFolder;   // canonical "cfem" folder of the last control file read
    QString cfemError;
    // The points of the last run's output whose translation or rotation the
    // solver's table does not give (written as "n/a").
    QStringList cfemNotAvailable;
    QVector<kyGlGeo*> testViewMarkers;    // borrowed
    float testViewSize = 1.0f;            // size of the test-view points
    float ballScale = 1.0f;
    kyFixtureLibrary fixtureLibrary;

private:
    bool m_cfemCancel = false;
    float testViewNormalLength() const;
    void addTestViewTube(const kyV3d& from, const kyV3d& to, float radius, const QColor& colour, int flag);
    void addTrialRegionTubes(float radius);
    // Builds the line's tube (8 segments) of the radius in the grid colour.
    void buildLineTube(kyGlGeoLine* shape, float radius);
    // The net of index k (0 the default net), null when none.
    kyCalcNet* netByIndex(int k) const;
    // The default net's quadrangle that a hole through the parts, with its
    // pivot part and part set, stands on at the point, as the open finds it
    // (a quadrangle of the pivot part holding the point whose stack lies in
    // the part set, else one around the nearest node); null when none.
    const kyCalcQuad* holeQuadrangle(int pivotPart, const QVector<int>& parts, int partSet,
                                     const kyV3d& point) const;
    // The hole on quadrangle q: its local coordinates and quadrangle id, and
    // a hole of one part moved onto the quadrangle.
    void placeHoleOnQuadrangle(kyHoleTerm& hole, const kyCalcQuad* q) const;
    // The hole's normal from its quadrangle and one display frame per part,
    // appended.
    void computeHoleFrame(kyHoleTerm& hole) const;
    // The sub-area under which the hole definitions list a hole of these
    // parts, -1 when none.
    int holeFilePartSet(const QVector<int>& parts) const;
    // Links a fixture to its hole and gives it the hole's geometry, normal
    // and force direction.
    void attachFixtureToHole(kyFixtureTerm* fixture, int holeIndex);
    // Moves every hole index held by the stages and diameter groups: indices
    // above `from` by delta.
    void shiftStoredHoleIndices(int from, int delta);
    // A hole fixture of any stage sits in the hole.
    bool holeUsedByAnyStage(int holeIndex) const;
    // The hole's marker cones at the scene's hole scale, one per part.
    void buildHoleCones(kyHoleTerm* hole);
    // The position of the hole's fixture in the current stage, -1 when none.
    int stagePositionOfHoleFixture(int holeIndex) const;
    // The hole's group index by the links file's diameter: within 1e-5, else
    // the nearest group that a 6-digit text of its diameter could stand for.
    int diameterGroupIndexForText(float diameter) const;
    // A call of updateTermFieldValues: the part, the parts it is shown
    // against, and the field shown then.
    struct TermValueCall {
        int part = -1;
        QVector<int> parts;
        int field = 0;
    };
    // The value the results held give at the term for the call; false when
    // the term holds no value or does not reach the part.
    bool termValueAt(const kyThroughConnectionTerm& term, const TermValueCall& call, float& value) const;
    // The display's calls of updateTermFieldValues, the last one for each
    // part, in their order (a ball display's one call replaces them all).
    QVector<TermValueCall> m_termValueCalls;
};
