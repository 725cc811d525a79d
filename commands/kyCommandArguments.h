#pragma once
// The argument writers that only the undo commands use: a kind or selection
// mode name as a string literal, index lists and the point list of a new
// clamp or probe, in the grammar of the script argument texts.

#include "common/kyV3d.h"

#include <QList>
#include <QString>
#include <QVector>

class kyThroughConnectionTerm;

// "FIXTURE_CLAMP" and the like, between double quotes.
QString quotedFixtureTypeName(int kind);
// "SELECTION_MODE_HOLE_GROUP" and the like, between double quotes.
QString quotedSelectionModeName(int mode);
// tag(i1, i2, ...) with signed items; as a string literal when quoted.
QString formatIndexList(const QString& separator, const QVector<int>& values, const QString& tag, bool quoted);
// The same text with unsigned items, always quoted.
QString formatUnsignedIndexList(const QString& separator, const QVector<int>& values, const QString& tag);
// tag(Vector3(x, y, z), ...).
QString formatPointsArgument(const QString& separator, const QVector<kyV3d>& points, const QString& tag, bool quoted);
// The statement that puts the terms, with every value, at the end of the
// current stage: "RestoreAllFixtures(FixtureTypes(...), Fixtures(...));".
QString restoreAllFixturesStatement(const QList<kyThroughConnectionTerm*>& terms);
