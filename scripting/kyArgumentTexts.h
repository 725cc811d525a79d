#pragma once
// Script argument texts: the text form of the structured values that script
// statements carry (points, matrices, index lists, selection states, kind
// lists and whole terms), with one writer and one reader per kind of value.
//
// A value is written as tag(item, item, ...): items are joined by the
// separator ", " (argumentSeparator), reals use the shortest 'g' form of six
// to nine significant digits that reads back as the same float, and the
// scalar items of a term record carry their labels ("diameter: 4.8"). A
// quoted text is a string literal of the script language (kyScriptLog::
// quoted), so that any text reads back as itself. Names inside a record have
// '%', ',', '(', ')' and '"' written as %XX, so that no name can end an item,
// a record or a literal early.
//
// Readers parse the structure (items at the outer level of the parentheses),
// report a malformed text by returning false and change nothing of the value
// when a structural check fails. Writers and readers keep no state.

#include "common/kyMatrix4x4.h"
#include "common/kyV3d.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

class kyClampTerm;
class kyFixtureTerm;
class kyHoleTerm;
class kyProbeTerm;
class kyThroughConnectionTerm;

// ", ": joins the items of every argument text.
extern const QString argumentSeparator;

// ---- names of codes ----

// "FIXTURE_RIVET" ... "FIXTURE_HOLE" for the kinds 0 to 5, "Fixture type
// undefined" for any other code.
QString fixtureTypeName(int code);
// The kind of one of the six names, -1 for any other text.
int fixtureTypeFromName(const QString& name);
// "Undefined geometry type", "1D", "2D", "3D" for 0 to 3; code 0's name else.
QString geometryTypeName(int code);
int geometryTypeFromName(const QString& name);
// "SELECTION_MODE_SINGLE" ... "SELECTION_MODE_CLAMP_GROUP" for 0 to 4,
// "Scene selection mode undefined" for any other code.
QString selectionModeName(int code);
int selectionModeFromName(const QString& name);

// Field labels of the term records, indexed like the members they label; an
// empty label marks a member written as a tagged text of its own.
const QStringList& termFieldLabels();
const QStringList& fixtureFieldLabels();
const QStringList& holeFieldLabels();
const QStringList& clampFieldLabels();
const QStringList& probeFieldLabels();

// ---- the parts of a text ----

// A real in its shortest exact text.
QString argumentRealText(float value);
// A name as written inside a record, and back.
QString encodeArgumentName(const QString& name);
QString decodeArgumentName(const QString& text);

// ---- writers ----

// tag(i1, i2, ...): a list of signed integers, never quoted.
QString formatIntegerList(const QString& separator, const QVector<int>& values, const QString& tag);

QString formatVector3(const QString& separator, const kyV3d& point, const QString& tag, bool quoted);
QString formatMatrix4(const QString& separator, const kyMatrix4x4& matrix, const QString& tag);
QString formatMatrixList(const QString& separator, const QVector<kyMatrix4x4>& matrices, const QString& tag,
                         const QString& innerTag);
QString formatMatrix4List(const QString& separator, const QVector<kyMatrix4x4>& matrices, const QString& tag);
QString formatPointList(const QString& separator, const QVector<kyV3d>& points, const QString& tag,
                        const QString& innerTag, bool quoted);
// Always quoted.
QString formatBoolList(const QString& separator, const QVector<bool>& values, const QString& tag);
// Always quoted: the kind name of every term.
QString formatFixtureTypes(const QString& separator, const QVector<kyThroughConnectionTerm*>& terms,
                           const QString& tag);
QString formatFixtureTypes(const QString& separator, const QList<kyThroughConnectionTerm*>& terms,
                           const QString& tag);
// The common part of a term: ten labelled items and the selected flag, then
// PivotPosition, Normal, PartIndices, StartPositions, EndPositions and
// NetLocations. A null term gives the empty text.
QString formatTermGeometry(const QString& separator, const kyThroughConnectionTerm* term, const QString& tag,
                           bool quoted);
// The descriptions: the kind's own items, then the common part under
// "ConnectionTerm". A fixture writes its colour and a drill its per-part
// forces ("PartForces"); a clamp its per-part forces ("Forces"); a hole its
// default fastener ("defaultFastener: ") and its shift ("Shift"). A null
// term gives the empty text.
QString formatFixtureDescription(const QString& separator, const kyFixtureTerm* term, const QString& tag,
                                 bool quoted);
QString formatClampDescription(const QString& separator, const kyClampTerm* term, const QString& tag,
                               bool quoted);
QString formatProbeDescription(const QString& separator, const kyProbeTerm* term, const QString& tag,
                               bool quoted);
QString formatHoleDescription(const QString& separator, const kyHoleTerm* term, const QString& tag, bool quoted);
// The description of a term of any kind under the tag (the common part alone
// for a kind without a description of its own).
QString formatTermDescription(const QString& separator, const kyThroughConnectionTerm* term, const QString& tag,
                              bool quoted);
// Always quoted: outerTag(innerTag(description), ...).
QString formatTermList(const QString& separator, const QVector<kyThroughConnectionTerm*>& terms,
                       const QString& outerTag, const QString& innerTag);
QString formatTermList(const QString& separator, const QList<kyThroughConnectionTerm*>& terms,
                       const QString& outerTag, const QString& innerTag);

// ---- readers ----

// Index list: the output is cleared and filled (tag() gives an empty list).
bool parseIndexList(const QString& separator, QString text, const QString& tag, QVector<int>& out);
bool parseVector3(const QString& separator, QString text, const QString& tag, kyV3d& out, bool removeQuotes);
bool parseMatrix4(const QString& separator, QString text, const QString& tag, float out[16]);
// Boolean list: an item reads true only when it is exactly "true".
bool parseBoolList(const QString& separator, QString text, const QString& tag, QVector<bool>& out);
// Nested lists: tag() reads as success and leaves the output as it was.
bool parsePointList(const QString& separator, QString text, const QString& tag, const QString& innerTag,
                    QVector<kyV3d>& out);
bool parseMatrixList(const QString& separator, QString text, const QString& tag, const QString& innerTag,
                     QVector<kyMatrix4x4>& out);
// Kind list: the kinds are appended (-1 for a name that is not a kind).
bool parseFixtureTypes(const QString& separator, QString text, const QString& tag, QVector<int>& out);
// Record readers: the term is filled in place. A record whose structure is
// not valid leaves the term as it was; the common part clears the
// highlighted flag and sets the selected flag from its text (clear when the
// text has none).
bool parseTermGeometry(const QString& separator, QString text, const QString& tag, kyThroughConnectionTerm& term);
bool parseFixtureDescription(const QString& separator, QString text, const QString& tag, kyFixtureTerm& term,
                             bool removeQuotes);
bool parseClampDescription(const QString& separator, QString text, const QString& tag, kyClampTerm& term,
                           bool removeQuotes);
bool parseProbeDescription(const QString& separator, QString text, const QString& tag, kyProbeTerm& term,
                           bool removeQuotes);
bool parseHoleDescription(const QString& separator, QString text, const QString& tag, kyHoleTerm& term,
                          bool removeQuotes);
// The description reader of the term's class.
bool parseTermDescription(const QString& separator, QString text, const QString& tag, kyThroughConnectionTerm& term,
                          bool removeQuotes);
// Term lists: one new term per item (its kind from kinds, or the one kind
// given), each read with the description reader of its kind under the
// inner tag and appended to out; the caller owns every term appended, also
// those appended before a failure. A record whose "type" names another kind
// than its position asks for is a failure. tag() reads as success and
// appends nothing.
bool parseTermList(const QString& separator, QString text, const QString& outerTag, const QString& innerTag,
                   const QVector<int>& kinds, QVector<kyThroughConnectionTerm*>& out);
bool parseTermList(const QString& separator, QString text, const QString& outerTag, const QString& innerTag,
                   const QVector<int>& kinds, QList<kyThroughConnectionTerm*>& out);
// One kind for every item.
bool parseTermListOfKind(const QString& separator, QString text, const QString& outerTag, const QString& innerTag,
                         int kind, QVector<kyThroughConnectionTerm*>& out);
// Each item a term of the kind (0 to 5) its own record names.
bool parseTermListOfOwnKinds(const QString& separator, QString text, const QString& outerTag,
                             const QString& innerTag, QVector<kyThroughConnectionTerm*>& out);
// The kind that the common part of a description (tag(..., ConnectionTerm(
// type: ...))) names, or that a common part itself names; -1 when the text
// is no such record.
int termKindOfText(const QString& separator, QString text, const QString& tag);
