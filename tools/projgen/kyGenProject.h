#pragma once
#include "kyGenOptions.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class kyGenPlateModel;
class kyGenOutput;

// One hole of the fastener pattern: at a contact node or at the centre of a cell.
struct kyGenHole
{
    double x = 0, y = 0;
    double size = 0;          // diameter
    bool atNode = true;
    int node = -1;            // contact-grid index when at a node
    int cellI = -1, cellJ = -1; // lower-left node of the cell otherwise
};

// A fastener installed in a hole (library prototype copied into it).
struct kyGenFastener
{
    int hole = -1;
    QString name;
    double force = 0;         // along the normal, in daN
    double diameter = 0;
};

// A synthetic project: plates stacked along the normal (0, 0, -1), part 0 lowest,
// each a rectangular grid of contact nodes, and every file of the project folder.
class kyGenProject
{
public:
    explicit kyGenProject(const kyGenOptions& options);
    ~kyGenProject();

    // The material of every generated plate (aluminium).
    static constexpr double youngModulus = 70000.0;           // N/mm^2
    static constexpr double poissonRatio = 0.33;
    static constexpr double weightDensity = 2.7e-6 * 9.81;     // N/mm^3

    // Builds the model (nodes, gap fields, holes, fasteners). False with a message.
    bool build(QString* error);
    // Writes the whole project folder (and the reference solution when asked).
    bool write(const QString& dir, QString* error);

    const kyGenOptions& options() const { return opt; }
    int nx() const { return opt.nx; }
    int ny() const { return opt.ny; }
    int plates() const { return opt.plates; }
    int nodesPerPart() const { return opt.nx * opt.ny; }
    bool isFixed(int part) const { return part == opt.fixedPart; }
    // With --free: part 1 floats freely on part 0.
    bool isFreePart(int part) const { return opt.freePart && part == 1; }
    bool isRigidPart(int part) const { return opt.freePart && part == 0; }
    // The free part's block: the plate's block with the rigid-body modes
    // along the normal (1, x, y over the net's nodes) projected out, and as
    // its flexibility the inverse of that block on the loads in equilibrium
    // (zero mean and zero moments).
    void makeFreeBlock(int net, std::vector<double>* stiffness, std::vector<double>* flexibility) const;
    // The three rigid-body modes over a net's nodes (n x 3, row-major): 1 and
    // the centred, scaled coordinates x and y.
    std::vector<double> rigidModes(int net) const;
    int freeParts() const { return opt.plates - (opt.fixedPart >= 0 ? 1 : 0); }
    QString partName(int part) const;
    int nodeId(int part, int grid) const;
    double nodeX(int grid) const;
    double nodeY(int grid) const;
    double nodeZ(int part) const;
    // With --cfem: the height of a plate's shells: part 0's on its contact
    // face (a model node at each of its contact nodes), every other part's on
    // its mid-surface, clear of the part below.
    double cfemShellZ(int part) const;
    // With --cfem: the shell model's grid at a contact node; the coupling's
    // contact bulk data names the node by its stored id + 1.
    int cfemGridId(int part, int grid) const { return nodeId(part, grid) + 1; }
    // Contact-grid indices of a net, in net order (the same for every part).
    std::vector<int> netGrid(int net) const;
    int netCols(int net) const;
    int netRows(int net) const;
    // Initial gap between layer pair (pair, pair + 1) at a contact node, as written.
    float initialGap(int pair, int grid) const;
    const std::vector<kyGenHole>& holes() const { return holeList; }
    const std::vector<kyGenFastener>& fasteners() const { return fastenerList; }
    double flexuralRigidity(int part) const;
    // Stiffness and flexibility of one part's block in a net (2-D, normal direction)
    // or of the in-plane membrane directions. Either output may be null.
    bool blockMatrices(int net, int part, bool membrane, std::vector<double>* stiffness,
                       std::vector<double>* flexibility) const;
    // Condensed gravity load (N) of a part's block in a net, per node in net order.
    std::vector<double> gravityLoads(int net, int part) const;
    // Fastener load shares on part-0 nodes: (contact-grid index, weight) per fastener.
    std::vector<std::pair<int, double>> holeShares(int hole) const;
    bool wantsReference() const;

    // File names (relative to the project folder).
    QString projectFile() const { return opt.base + ".kvr"; }
    QString stlFile(int part) const;
    QString structureFile(int net) const;
    QString initialGapFile(int net) const;
    QString stiffnessFile(int net, int part, bool threeD) const;
    QString flexibilityFile(int net, int part) const;
    QString gravityFile(int net, int part, bool threeD = false) const;
    QString monitorFile(int net) const;
    QString fasteningMapFile() const { return opt.base + "_fastmap.dat"; }
    QString installedFile() const { return opt.base + "_fixinst.dat"; }
    QString linksFile() const { return opt.base + "_fasthole.dat"; }
    QString stagesFile() const { return opt.base + "_stages.bin"; }
    QString gridFile() const { return opt.base + "_grid.dat"; }
    QString stencilFile() const { return opt.base + "_initGapStencil.bin"; }
    QString slvFile() const { return opt.base + ".slv"; }
    QString gravityListFile() const { return opt.base + "_gravity.dat"; }
    // With --stencil-field: the stencil file of layer pair (pair, pair + 1).
    QString stencilFieldFile(int pair) const;
    // The known gap field of layer pair (pair, pair + 1) at (x, y): across
    // the plate from side A (y = 0) to side B (the last row) linear between
    // F_A(x) and F_B(x), each a trigonometric polynomial of degree 2 in
    // t = pi x / (node span in x), sin terms only (zero second derivative at
    // both ends).
    double stencilField(int pair, double x, double y) const;
    // Points per side of a field stencil.
    static constexpr int stencilFieldPoints = 9;
    QStringList writtenFiles() const { return written; }
    // Sub-areas of the opened scene: net 0's, plus one copy of them per further net.
    int subAreaCount() const { return nodesPerPart() * opt.nets; }

private:
    bool save(const QString& dir, const QString& name, const kyGenOutput& out, QString* error);
    void makeGapFields();
    void makeHoles();
    bool writeProject(const QString& dir, QString* error);
    bool writeStl(const QString& dir, int part, QString* error);
    bool writeStructure(const QString& dir, int net, QString* error);
    bool writeInitialGap(const QString& dir, int net, QString* error);
    bool writeMatrices(const QString& dir, int net, QString* error);
    bool writeGravity(const QString& dir, int net, QString* error);
    bool writeMonitor(const QString& dir, int net, QString* error);
    bool writeHoles(const QString& dir, QString* error);
    bool writeLibrary(const QString& dir, QString* error);
    bool writeInstalled(const QString& dir, QString* error);
    bool writeLinks(const QString& dir, QString* error);
    bool writeStages(const QString& dir, QString* error);
    bool writeGrid(const QString& dir, QString* error);
    bool writeStencils(const QString& dir, QString* error);
    bool writeSlv(const QString& dir, QString* error);
    bool writeGravityList(const QString& dir, QString* error);
    bool writeStencilFields(const QString& dir, QString* error);
    bool writeCfem(const QString& dir, QString* error);
    bool writeGapCloud(const QString& dir, QString* error);
    bool writeManifest(const QString& dir, QString* error);
    void fastenerTextBlock(kyGenOutput& out, const kyGenFastener& f) const;

    kyGenOptions opt;
    std::unique_ptr<kyGenPlateModel> plate;
    std::vector<std::vector<float>> gaps; // per layer pair, per contact-grid index
    std::vector<std::vector<std::vector<float>>> cloud; // per file, pair, grid index
    std::vector<kyGenHole> holeList;
    std::vector<kyGenFastener> fastenerList;
    QStringList written;
};
