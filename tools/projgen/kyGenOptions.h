#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// What the generator builds. Defaults give a two-plate lap joint of 9 x 7 contact
// nodes per plate.
struct kyGenOptions
{
    int nx = 9;                 // contact nodes per plate along x
    int ny = 7;                 // along y
    int plates = 2;             // plates stacked along the normal
    int nets = 1;               // net 0 plus coarser nets sharing its nodes
    int fixedPart = -1;         // part held fixed, -1 none
    bool threeD = false;        // also write 3-D stiffness (membrane directions)
    bool freePart = false;      // part 1 floats freely on part 0 ("Free" / "Rigid")
    uint32_t seed = 1;          // random seed of the gap fields
    bool tiny = false;          // hand-checkable two parts of 2 x 2 nodes
    bool textMatrices = false;  // stiffness files in the text form
    bool textMesh = false;      // part 0's mesh as ASCII STL (no contact marks)
    bool stencilField = false;  // also write ".stg" stencils of the known gap field
    bool cfem = false;          // also write the "cfem" folder: the plates as shell models
    int reference = -1;         // -1 automatic (small projects), 0 no, 1 yes
    int gapFiles = 8;           // gap binary files of the cloud
    double spacing = 15.0;      // contact-node spacing, mm
    int refine = 0;             // finite-difference points per spacing; 0 automatic
    int margin = 2;             // plate beyond the outer contact nodes, in spacings
    std::vector<double> thickness; // per plate, mm; empty: 4, 3, 5 repeated
    QString base = QStringLiteral("proj"); // project base name
    QString broken;             // "" none, a variant name, or "all"

    double thicknessOf(int part) const;
    // Parses the command line (without the program name). False with a message on error.
    bool parse(const QStringList& args, QString* outDir, QString* error);
    static QString usage();
};
