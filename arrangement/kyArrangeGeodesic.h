#pragma once
// Geodesic positioning of fasteners: a force field over the contact nodes of
// the current net (for the initial gap, or combined over a gap cloud), summed
// per hole, then a force-weighted farthest-point order of the holes in which
// distances are shortest paths over the quadrangles of the net.
//
// arrangeGeodesic returns the holes of the first new positions of the order;
// the caller installs them as one undoable step (showArrangeLog). The two-
// pattern form divides as many positions as there are candidates into two
// interleaved patterns and writes them as ".slv" fastening files (both or
// neither) under the data folder's "two_patterns_geodesic"; it installs
// nothing.
//
// Codes: 1 complete, 2 too few holes, 13 no quadrangle on the part, 14 an
// input cancelled, 15 a chosen hole without a known default fastener, 16 gap
// cloud unreadable, 17 the force calculation failed, 19 a pattern file could
// not be written (kyArrangeCode). Holes without a reference point on a part
// or without a quadrangle within reach never receive a position; they are
// named in the session log. The scene's fixtures are never changed.

#include "arrangement/kyArrangeCode.h"
#include "arrangement/kyArrangeParams.h"

#include <QPair>
#include <QString>
#include <QVector>

#include <vector>

class kyNetGeodesic;
class kyNetScene;

class kyArrangeGeodesic
{
public:
    enum { kPatternWriteFailed = kyArrangeCode::PatternNotWritten };

    explicit kyArrangeGeodesic(kyNetScene& scene);

    // Ask a ("distance * (force)^a, a =") and p ("lp-norm, p = "), then run.
    int arrangeGeodesic(const kyArrangeParams& params, QVector<int>& holes);
    int arrangeGeodesicTwoPatterns(const kyArrangeParams& params);
    // The same with a and p given.
    int orderHoles(const kyArrangeParams& params, double a, int p, QVector<int>& holes);
    int twoPatterns(const kyArrangeParams& params, double a, int p);

    // "pattern<n>_lp-norm<p>_delta<delta>_a_pow<a>.slv".
    static QString patternFileName(int pattern, float delta, float a, int p);
    // The folder the pattern files go to: the data folder's
    // "two_patterns_geodesic"; empty when no data folder is set.
    static QString patternFolder();
    // Writes both files (the indices, each followed by a blank) or neither;
    // false with failedFile naming the first file that failed.
    static bool writeTwoPatternFiles(const QVector<int>& pattern1, const QVector<int>& pattern2, float delta,
                                     float a, int p, QString* failedFile = nullptr);

    // What the last run computed, for its callers and checks.
    QVector<int> order;              // orderHoles: every hole with a quadrangle
    QVector<int> pattern1, pattern2; // twoPatterns
    QVector<double> holeForces;      // F per hole
    QVector<int> holeQuads;          // quadrangle record per hole, -1 none
    QVector<int> skippedHoles;       // no reference point or no quadrangle
    std::vector<float> quadRecords;  // five floats per quadrangle of the zero part
    int zeroPart = 0;
    int distanceSearches = 0;

private:
    // Force field, per-hole forces, quadrangle records and hole quadrangles;
    // 0 or the code.
    int prepare(const kyArrangeParams& params, double a, int p, kyNetGeodesic& geodesic);
    // L (the smallest positive hole force, 0.001 when none) and m (the mean).
    void forceScale(double& L, double& m) const;
    int nodeForces(const kyArrangeParams& params, int p, QVector<QPair<float, float>>& forces);
    bool askInputs(double& a, int& p);
    // F per hole from the zero-part entries; excluded holes take no node and
    // end with -1.
    void accumulateHoleForces(const QVector<QPair<float, float>>& forces, const QVector<int>& excluded);
    void mapHolesToQuads();
    // Weight per hole from F with the given L and m.
    QVector<double> weights(double a, double L, double m) const;
    // Distance row (per hole, infinite without a quadrangle) from the
    // quadrangle of hole h.
    bool distanceRow(kyNetGeodesic& geodesic, int h, int mode, std::vector<float>& row);
    void logSkipped() const;

    kyNetScene& m_scene;
    QVector<QPair<float, float>> m_forces;
    QVector<int> m_nodes;      // calculation nodes
    QVector<bool> m_hasRef;
    QVector<float> m_ref;      // three floats per hole
    QVector<int> m_nearest;    // per force entry: its nearest hole, -1 none
    int m_progressTotal = 5;
};
