#pragma once
// The external-solver model of a project (read when the project's folder has a
// "cfem" folder): the finite-element model that points are matched with, the
// named points, their matches and the node ids whose results the solver's
// output gives. Owned by the scene.

#include "common/kyV3d.h"
#include "gaps/kyCfemProjection.h"

#include <QString>
#include <QVector>

#include <memory>

class QIODevice;
class kyBdfModel;
class kyCfemSearchIndex;

class kyCfemModel
{
public:
    kyCfemModel();
    ~kyCfemModel();
    kyCfemModel(const kyCfemModel&) = delete;
    kyCfemModel& operator=(const kyCfemModel&) = delete;

    // Results of reading a control file besides the index of the first
    // point without a match.
    enum ReadResult { AllMatched = -1, NoControlFile = -2, ControlFileUnreadable = -3, ProjectionNotWritten = -4 };

    // Matching tolerance and nearest-element margin (model length units).
    static constexpr float matchTolerance = 1e-5f;
    static constexpr float nearestMargin = 10.0f;

    QString pointName(int index) const;
    void addPointName(const QString& name);
    kyCfemProjection projectionAt(int index) const;

    // Replaces (and deletes) the searched model; takes ownership.
    void setBdfModel(kyBdfModel* model);

    // Node ids and weights of the first exact match of p: a node (relative
    // distance below tolerance), an element edge, the inside of a triangle,
    // the inside of a quadrangle; both lists empty when nothing matches.
    kyCfemProjection findModelNodesNear(const kyV3d& p, float tolerance);
    // The projection of p onto the nearest triangle or quadrangle that p lies
    // over (within margin of its box on some axis); appends the projected
    // point to matchedPoints when one is found.
    kyCfemProjection findNearestElement(const kyV3d& p, float margin);
    // Matches every point; the index of the first point without a match, or
    // -1. Fills resultNodeIds with the nodes of all projections, once each,
    // in first-seen order.
    int matchPoints();
    // One line per matched point: name, x, y, z (three decimals), CR LF.
    // False when the write fails.
    bool writeMatchedNodes(QIODevice& file) const;

    kyBdfModel* bdfModel = nullptr;   // owned
    QVector<kyV3d> points;
    QVector<kyV3d> matchedPoints;
    QVector<kyCfemProjection> projections;
    QVector<QString> pointNames;
    QVector<int> resultNodeIds;

private:
    const kyCfemSearchIndex& searchIndex();
    std::unique_ptr<kyCfemSearchIndex> m_index;
};
