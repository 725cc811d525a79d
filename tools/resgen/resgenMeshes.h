#pragma once
// Fixture shape models: small closed triangle meshes written as binary STL.

#include <QString>

namespace resgen {

struct MeshReport {
    QString name;
    int facets = 0;
    int openEdges = 0;  // edges used by one facet only
    bool ok = false;
};

// Writes every shape model into dir; returns one report per file.
QList<MeshReport> writeFixtureShapes(const QString& dir);

} // namespace resgen
