// Script argument texts: the name and label tables, the parts of a text and
// the writers. The readers are in kyArgumentTextsReaders.cpp.

#include "kyArgumentTexts.h"

#include "kyScriptLog.h"

#include "assembly/kyClampTerm.h"
#include "assembly/kyDrillTerm.h"
#include "assembly/kyFixtureTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyProbeTerm.h"
#include "assembly/kyThroughConnectionTerm.h"

#include <cmath>

// The extern declaration in the header gives this const its external linkage. It is constructed at
// start-up, so static initialisers in other files must not depend on it being ready.
const QString argumentSeparator = QStringLiteral(", ");

namespace {

// The position in the table is the kind code, and both lookups below use it. A new name goes at
// the end, or the codes of the existing names shift; the limits 5 and 6 in the lookups have to
// follow the table size.
const char* const fixtureTypeNames[6] = {"FIXTURE_RIVET", "FIXTURE_FASTENER", "FIXTURE_CLAMP",
                                         "FIXTURE_PROBE", "FIXTURE_DRILL",    "FIXTURE_HOLE"};
// Entry 0 is also the fallback for codes outside the table.
const char* const geometryTypeNames[4] = {"Undefined geometry type", "1D", "2D", "3D"};
const char* const selectionModeNames[5] = {"SELECTION_MODE_SINGLE", "SELECTION_MODE_HOLE_GROUP",
                                           "SELECTION_MODE_FFE_GROUP", "SELECTION_MODE_PROBE_GROUP",
                                           "SELECTION_MODE_CLAMP_GROUP"};

QStringList makeList(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* s : items)
        out.append(QString::fromLatin1(s));
    return out;
}

// The tables are made before main runs and never change.
const QStringList termLabels = makeList({"type: ", "name: ", "index: ", "subAreaIndex: ", "pivotPartIndex: ",
                                         "pivotCellIndex: ", "", "uTexCoord: ", "vTexCoord: ", "", "geometryType: ",
                                         "", "", "", "highlighted: ", "selected: ", "fieldMask: "});
// The fixture writer picks these by number, so an entry inserted in the middle would relabel
// everything after it. The colour has no entry here; the writer spells its label out.
const QStringList fixtureLabels =
    makeList({"diameter: ", "length: ", "forceX: ", "forceY: ", "forceZ: ", "forceN: ", "forceT: ", "forceAbs: ",
              "result: ", "thickness: ", "holeIndex: ", "rigidity: ", "sliping: ", "partIndex: "});
const QStringList holeLabels = makeList({"gap: ", "size: ", "", ""});
// The clamp writer takes its result and thickness labels from positions 5 and 6, so those two must
// not move.
const QStringList clampLabels =
    makeList({"length: ", "", "", "normalForceTop: ", "normalForceBottom: ", "result: ", "thickness: ",
              "topPartIndex: ", "bottomPartIndex: ", "normalTop: ", "normalBottom: ", "symmetric: ", "sliping: "});
const QStringList probeLabels = makeList({"result: "});

// Records nest by calling the writers with quoted false and quoting only the finished outer text.
// Quoting an inner part as well would put a literal inside a literal.
QString quotedIf(const QString& text, bool quoted)
{
    return quoted ? kyScriptLog::quoted(text) : text;
}

QString integerItem(const QString& label, int value)
{
    return label + QString::number(value);
}

QString realItem(const QString& label, float value)
{
    return label + argumentRealText(value);
}

// An empty vector gives tag(), so the item is present even when there are no values.
QString realList(const QString& separator, const QVector<float>& values, const QString& tag)
{
    QString out = tag + QLatin1Char('(');
    for (int i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += separator;
        out += argumentRealText(values.at(i));
    }
    out += QLatin1Char(')');
    return out;
}

// A template because the public overloads pass either a QVector or a QList of term pointers.
template <typename Terms>
QString typesText(const QString& separator, const Terms& terms, const QString& tag)
{
    QString out = tag + QLatin1Char('(');
    bool first = true;
    for (const kyThroughConnectionTerm* t : terms) {
        if (!first)
            out += separator;
        first = false;
        // A null term is written as the undefined kind instead of being skipped, so the names stay
        // aligned with the positions of the terms.
        out += fixtureTypeName(t ? t->type : -1);
    }
    out += QLatin1Char(')');
    return kyScriptLog::quoted(out);
}

// The descriptions are built unquoted and the whole list is quoted once at the end. A null term
// contributes an empty text but keeps its separator: a, null, b gives "a, , b" between the
// parentheses.
template <typename Terms>
QString termListText(const QString& separator, const Terms& terms, const QString& outerTag, const QString& innerTag)
{
    QString out = outerTag + QLatin1Char('(');
    bool first = true;
    for (const kyThroughConnectionTerm* t : terms) {
        if (!first)
            out += separator;
        first = false;
        out += formatTermDescription(separator, t, innerTag, false);
    }
    out += QLatin1Char(')');
    return kyScriptLog::quoted(out);
}

} // namespace

// ---- names ----

QString fixtureTypeName(int code)
{
    // The check guards the array access below as well as choosing the text for unknown codes.
    if (code < 0 || code > 5)
        return QStringLiteral("Fixture type undefined");
    return QString::fromLatin1(fixtureTypeNames[code]);
}

// The match is exact and case-sensitive. The text that fixtureTypeName gives for an unknown code
// is not in the table, so code 9 written and read again comes back as -1.
int fixtureTypeFromName(const QString& name)
{
    for (int i = 0; i < 6; ++i)
        if (name == QLatin1String(fixtureTypeNames[i]))
            return i;
    return -1;
}

QString geometryTypeName(int code)
{
    // A code out of range is mapped to index 0 before the access, so it reads like an undefined
    // type and its original number is lost.
    return QString::fromLatin1(geometryTypeNames[code >= 0 && code <= 3 ? code : 0]);
}

// Returns 0 both for the undefined name and for text that matches nothing, so a caller cannot tell
// the two apart by the result.
int geometryTypeFromName(const QString& name)
{
    for (int i = 0; i < 4; ++i)
        if (name == QLatin1String(geometryTypeNames[i]))
            return i;
    return 0;
}

QString selectionModeName(int code)
{
    if (code < 0 || code > 4)
        return QStringLiteral("Scene selection mode undefined");
    return QString::fromLatin1(selectionModeNames[code]);
}

// Text that matches no name gives 0, the code of SELECTION_MODE_SINGLE, and not an error value.
// That includes the undefined text selectionModeName writes for other codes.
int selectionModeFromName(const QString& name)
{
    for (int i = 0; i < 5; ++i)
        if (name == QLatin1String(selectionModeNames[i]))
            return i;
    return 0;
}

const QStringList& termFieldLabels()
{
    return termLabels;
}

const QStringList& fixtureFieldLabels()
{
    return fixtureLabels;
}

const QStringList& holeFieldLabels()
{
    return holeLabels;
}

const QStringList& clampFieldLabels()
{
    return clampLabels;
}

const QStringList& probeFieldLabels()
{
    return probeLabels;
}

// ---- parts ----

QString argumentRealText(float value)
{
    // Widening a float to double is exact, so the digits below are those of the float itself.
    const double d = double(value);
    // Infinity and NaN leave early. A NaN is unequal even to itself, so the read-back test below
    // could not succeed for it.
    if (!std::isfinite(d))
        return QString::number(d, 'g', 6);
    // A negative zero keeps its sign, so that it reads back bit for bit.
    if (d == 0.0)
        return std::signbit(d) ? QStringLiteral("-0") : QStringLiteral("0");
    // Six digits wherever they are exact (the common case), more only when a
    // value needs them to read back unchanged.
    for (int digits = 6; digits < 9; ++digits) {
        const QString text = QString::number(d, 'g', digits);
        // The text must give back the very same float. 0.1f passes with six digits as "0.1", while
        // 16777216 fails with six (16777200) and seven (16777220) and is written with eight.
        if (text.toFloat() == value)
            return text;
    }
    // Nine significant digits are enough to identify any finite float, so this last form needs no
    // test.
    return QString::number(d, 'g', 9);
}

// The percent sign has to be encoded along with the delimiters. Otherwise a name that really
// contains "%2C" would come back with a comma; as it is, it is written "%252C" and decodes to
// "%2C".
QString encodeArgumentName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        switch (c.unicode()) {
        case '%': out += QStringLiteral("%25"); break;
        case ',': out += QStringLiteral("%2C"); break;
        case '(': out += QStringLiteral("%28"); break;
        case ')': out += QStringLiteral("%29"); break;
        case '"': out += QStringLiteral("%22"); break;
        default: out += c;
        }
    }
    return out;
}

QString decodeArgumentName(const QString& text)
{
    // A text without a percent sign holds no escapes and is returned as it is.
    if (!text.contains(QLatin1Char('%')))
        return text;
    auto hex = [](QChar c) {
        const ushort u = c.unicode();
        if (u >= '0' && u <= '9')
            return int(u - '0');
        // The encoder writes upper-case digits; lower-case ones are accepted here too.
        if (u >= 'A' && u <= 'F')
            return int(u - 'A' + 10);
        if (u >= 'a' && u <= 'f')
            return int(u - 'a' + 10);
        return -1;
    };
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Both digits must exist before they are read. A percent sign too near the end, as in
        // "50%", or one followed by other characters, is kept as plain text, so decoding has no
        // failure result.
        if (c == QLatin1Char('%') && i + 2 < text.size()) {
            const int high = hex(text.at(i + 1));
            const int low = hex(text.at(i + 2));
            if (high >= 0 && low >= 0) {
                // For "%2C" this is 16 * 2 + 12 = 44, the comma. The result is not scanned again,
                // so a decoded percent sign cannot start another escape.
                out += QChar(ushort(16 * high + low));
                // Skips the two digits; the loop's own step passes the percent sign.
                i += 2;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// ---- writers ----

QString formatIntegerList(const QString& separator, const QVector<int>& values, const QString& tag)
{
    QString out = tag + QLatin1Char('(');
    for (int i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += separator;
        out += QString::number(values.at(i));
    }
    out += QLatin1Char(')');
    return out;
}

// The vector writer for single points and for the entries of formatPointList, which asks for them
// unquoted and quotes the whole list itself if needed.
QString formatVector3(const QString& separator, const kyV3d& point, const QString& tag, bool quoted)
{
    const QString text = tag + QLatin1Char('(') + argumentRealText(point.x) + separator + argumentRealText(point.y)
                         + separator + argumentRealText(point.z) + QLatin1Char(')');
    return quotedIf(text, quoted);
}

QString formatMatrix4(const QString& separator, const kyMatrix4x4& matrix, const QString& tag)
{
    QString out = tag + QLatin1Char('(');
    // The sixteen values go out in the storage order of m, so a reader has to fill them in that
    // same order.
    for (int i = 0; i < 16; ++i) {
        if (i > 0)
            out += separator;
        out += argumentRealText(matrix.m[i]);
    }
    out += QLatin1Char(')');
    return out;
}

QString formatMatrixList(const QString& separator, const QVector<kyMatrix4x4>& matrices, const QString& tag,
                         const QString& innerTag)
{
    QString out = tag + QLatin1Char('(');
    for (int i = 0; i < matrices.size(); ++i) {
        if (i > 0)
            out += separator;
        // Each matrix keeps its own tag and parentheses, so the separators inside it lie one level
        // deeper than those between matrices, although both are the same text.
        out += formatMatrix4(separator, matrices.at(i), innerTag);
    }
    out += QLatin1Char(')');
    return out;
}

QString formatMatrix4List(const QString& separator, const QVector<kyMatrix4x4>& matrices, const QString& tag)
{
    return formatMatrixList(separator, matrices, tag, QStringLiteral("Matrix4"));
}

QString formatPointList(const QString& separator, const QVector<kyV3d>& points, const QString& tag,
                        const QString& innerTag, bool quoted)
{
    QString out = tag + QLatin1Char('(');
    for (int i = 0; i < points.size(); ++i) {
        if (i > 0)
            out += separator;
        out += formatVector3(separator, points.at(i), innerTag, false);
    }
    out += QLatin1Char(')');
    return quotedIf(out, quoted);
}

QString formatBoolList(const QString& separator, const QVector<bool>& values, const QString& tag)
{
    QString out = tag + QLatin1Char('(');
    for (int i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += separator;
        // List entries are the words true and false, unlike the flags in term records, which are
        // written as 1 or 0.
        out += values.at(i) ? QLatin1String("true") : QLatin1String("false");
    }
    out += QLatin1Char(')');
    return kyScriptLog::quoted(out);
}

QString formatFixtureTypes(const QString& separator, const QVector<kyThroughConnectionTerm*>& terms,
                           const QString& tag)
{
    return typesText(separator, terms, tag);
}

QString formatFixtureTypes(const QString& separator, const QList<kyThroughConnectionTerm*>& terms,
                           const QString& tag)
{
    return typesText(separator, terms, tag);
}

// Writes the part that terms of every kind share. The other descriptions nest it as their last
// item, and formatTermDescription uses it alone as a fallback. Labels are taken by number from
// termLabels; the positions with an empty label are skipped because those members carry a tag
// instead.
QString formatTermGeometry(const QString& separator, const kyThroughConnectionTerm* term, const QString& tag,
                           bool quoted)
{
    // Not even the tag is written for a null term, so an empty result is distinct from a record
    // with empty lists.
    if (!term)
        return QString();
    const QStringList& l = termLabels;
    const QString vector3 = QStringLiteral("Vector3");
    QString out = tag + QLatin1Char('(');
    out += l.at(0) + fixtureTypeName(term->type) + separator;
    // A name is free text, so it is encoded: "Bolt (A)" becomes "Bolt %28A%29" and cannot close
    // the record early.
    out += l.at(1) + encodeArgumentName(term->name) + separator;
    out += integerItem(l.at(2), term->index) + separator;
    out += integerItem(l.at(3), term->subAreaIndex) + separator;
    out += integerItem(l.at(4), term->pivotPartIndex) + separator;
    out += integerItem(l.at(5), term->pivotCellIndex) + separator;
    out += realItem(l.at(7), term->uTexCoord) + separator;
    out += realItem(l.at(8), term->vTexCoord) + separator;
    out += l.at(10) + geometryTypeName(term->geometryType) + separator;
    // The field mask comes before the selected flag although its label has the higher index; the
    // order of the text is set by these lines, not by the label table.
    out += l.at(16) + QString::number(term->fieldMask) + separator;
    out += l.at(15) + (term->selected ? QLatin1Char('1') : QLatin1Char('0')) + separator;
    out += formatVector3(separator, term->pivotPosition, QStringLiteral("PivotPosition"), false) + separator;
    out += formatVector3(separator, term->normal, QStringLiteral("Normal"), false) + separator;
    out += formatIntegerList(separator, term->partIndices, QStringLiteral("PartIndices")) + separator;
    out += formatPointList(separator, term->startPositions, QStringLiteral("StartPositions"), vector3, false)
           + separator;
    out += formatPointList(separator, term->endPositions, QStringLiteral("EndPositions"), vector3, false) + separator;
    // The last item, so no separator follows it.
    out += formatIntegerList(separator, term->netLocations, QStringLiteral("NetLocations"));
    out += QLatin1Char(')');
    return quotedIf(out, quoted);
}

QString formatFixtureDescription(const QString& separator, const kyFixtureTerm* term, const QString& tag,
                                 bool quoted)
{
    if (!term)
        return QString();
    const QStringList& l = fixtureLabels;
    QString out = tag + QLatin1Char('(');
    out += realItem(l.at(0), term->diameter) + separator;
    out += realItem(l.at(1), term->length) + separator;
    out += realItem(l.at(2), term->force.x) + separator;
    out += realItem(l.at(3), term->force.y) + separator;
    out += realItem(l.at(4), term->force.z) + separator;
    out += realItem(l.at(5), term->forceN) + separator;
    out += realItem(l.at(6), term->forceT) + separator;
    out += realItem(l.at(7), term->forceAbs) + separator;
    // The label reads "result: ", but the value is the term's pressure.
    out += realItem(l.at(8), term->pressure) + separator;
    out += realItem(l.at(9), term->thickness) + separator;
    out += integerItem(l.at(10), term->holeIndex) + separator;
    out += realItem(l.at(11), term->rigidity) + separator;
    out += l.at(12) + (term->sliping ? QLatin1Char('1') : QLatin1Char('0')) + separator;
    out += integerItem(l.at(13), term->partIndex) + separator;
    out += QStringLiteral("color: ") + QString::number(term->color) + separator;
    // Drills arrive here as fixtures, so the class is tested at run time. The extra item exists
    // only for them: ConnectionTerm is the 16th item of other fixtures and the 17th of a drill.
    if (const auto* drill = dynamic_cast<const kyDrillTerm*>(term))
        out += realList(separator, drill->partForces, QStringLiteral("PartForces")) + separator;
    out += formatTermGeometry(separator, term, QStringLiteral("ConnectionTerm"), false);
    out += QLatin1Char(')');
    return quotedIf(out, quoted);
}

// The own items come first, then the common part, as in tag(result: 0, thickness: 2, Forces(),
// ConnectionTerm(...)). Forces is written even when the list is empty, which keeps ConnectionTerm
// in fourth place.
QString formatClampDescription(const QString& separator, const kyClampTerm* term, const QString& tag, bool quoted)
{
    if (!term)
        return QString();
    QString out = tag + QLatin1Char('(');
    out += realItem(clampLabels.at(5), term->result) + separator;
    out += realItem(clampLabels.at(6), term->thickness) + separator;
    out += formatPointList(separator, term->forces, QStringLiteral("Forces"), QStringLiteral("Vector3"), false)
           + separator;
    out += formatTermGeometry(separator, term, QStringLiteral("ConnectionTerm"), false);
    out += QLatin1Char(')');
    return quotedIf(out, quoted);
}

QString formatProbeDescription(const QString& separator, const kyProbeTerm* term, const QString& tag, bool quoted)
{
    if (!term)
        return QString();
    QString out = tag + QLatin1Char('(');
    // A probe's result is what Calculate finds at it, no value a statement
    // sets (one that gives another is refused): written as not computed.
    out += realItem(probeLabels.at(0), kyThroughConnectionTerm::notComputed) + separator;
    out += formatTermGeometry(separator, term, QStringLiteral("ConnectionTerm"), false);
    out += QLatin1Char(')');
    return quotedIf(out, quoted);
}

QString formatHoleDescription(const QString& separator, const kyHoleTerm* term, const QString& tag, bool quoted)
{
    if (!term)
        return QString();
    QString out = tag + QLatin1Char('(');
    out += realItem(holeLabels.at(0), term->gap) + separator;
    out += realItem(holeLabels.at(1), term->size) + separator;
    // Encoded like the term's own name, since a fastener name may hold commas or parentheses too.
    out += QStringLiteral("defaultFastener: ") + encodeArgumentName(term->defaultFastenerName()) + separator;
    // Only the common part of the installed fixture is written, without the items particular to
    // its kind. An empty hole writes the word nullptr in the same place, so the items after it
    // keep their positions.
    if (term->installedFixture)
        out += formatTermGeometry(separator, term->installedFixture, QStringLiteral("PerforationStructure"), false);
    else
        out += QStringLiteral("nullptr");
    // Added after the branch because both forms need it.
    out += separator;
    out += formatMatrix4List(separator, term->partTransforms, QStringLiteral("Orientations")) + separator;
    out += formatVector3(separator, term->shift, QStringLiteral("Shift"), false) + separator;
    out += formatTermGeometry(separator, term, QStringLiteral("ConnectionTerm"), false);
    out += QLatin1Char(')');
    return quotedIf(out, quoted);
}

// Chooses the writer by the type code and then confirms the class with a cast. When the two
// disagree the cast gives null, the case breaks out and the term is written with its common part
// alone, so no writer is handed a term of the wrong class.
QString formatTermDescription(const QString& separator, const kyThroughConnectionTerm* term, const QString& tag,
                              bool quoted)
{
    if (!term)
        return QString();
    switch (term->type) {
    case kyTERM_CLAMP:
        if (const auto* clamp = dynamic_cast<const kyClampTerm*>(term))
            return formatClampDescription(separator, clamp, tag, quoted);
        break;
    case kyTERM_PROBE:
        if (const auto* probe = dynamic_cast<const kyProbeTerm*>(term))
            return formatProbeDescription(separator, probe, tag, quoted);
        break;
    case kyTERM_HOLE:
        if (const auto* hole = dynamic_cast<const kyHoleTerm*>(term))
            return formatHoleDescription(separator, hole, tag, quoted);
        break;
    // The three kinds share one writer, which recognises a drill by its class and not by this
    // code.
    case kyTERM_RIVET:
    case kyTERM_FASTENER:
    case kyTERM_DRILL:
        if (const auto* fixture = dynamic_cast<const kyFixtureTerm*>(term))
            return formatFixtureDescription(separator, fixture, tag, quoted);
        break;
    default:
        break;
    }
    // Here the common part stands directly under the caller's tag, without the ConnectionTerm
    // level that the specific descriptions add.
    return formatTermGeometry(separator, term, tag, quoted);
}

// Both overloads forward to one template, so the same terms give the same text from either
// container.
QString formatTermList(const QString& separator, const QVector<kyThroughConnectionTerm*>& terms,
                       const QString& outerTag, const QString& innerTag)
{
    return termListText(separator, terms, outerTag, innerTag);
}

QString formatTermList(const QString& separator, const QList<kyThroughConnectionTerm*>& terms,
                       const QString& outerTag, const QString& innerTag)
{
    return termListText(separator, terms, outerTag, innerTag);
}
