// Script argument texts: the readers. Each reader parses the structure of
// its text, tag(item, item, ...) with the items taken at the outer level of
// the parentheses, and fills its output only when the whole text is valid.
// A text of any length is read in one pass (no repeated search over the
// whole text per item).

#include "kyArgumentTexts.h"

#include "assembly/kyClampTerm.h"
#include "assembly/kyDrillTerm.h"
#include "assembly/kyFixtureTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyProbeTerm.h"
#include "assembly/kyTermFunctions.h"
#include "assembly/kyThroughConnectionTerm.h"
#include "common/kyNumberText.h"

#include <memory>
#include <vector>

namespace {

// A part [begin, end) of the text being read.
struct Span
{
    // Positions count from the start of the full text, not of the enclosing record, so a nested
    // span can be handed on without copying or shifting. The default span is empty, and
    // recordInside refuses it because it is shorter than any tag with its two parentheses.
    int begin = 0;
    int end = 0;
    int size() const { return end - begin; }
};

bool isBlank(QChar c)
{
    // A fixed set of four characters instead of QChar::isSpace, so a no-break space, for instance,
    // counts as content.
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

Span trimmed(const QString& s, Span span)
{
    // The range test comes before the read, so an all-blank span shrinks to an empty one at its
    // end instead of running past it.
    while (span.begin < span.end && isBlank(s.at(span.begin)))
        ++span.begin;
    while (span.end > span.begin && isBlank(s.at(span.end - 1)))
        --span.end;
    return span;
}

bool startsWith(const QString& s, Span span, const QString& prefix)
{
    // The length is compared first; otherwise a prefix could match characters that lie behind the
    // end of the span, in the next item. An empty prefix matches any span.
    return span.size() >= prefix.size() && QStringRef(&s, span.begin, prefix.size()) == prefix;
}

// The inside of the record tag(...) that makes up the whole span (blanks
// around it allowed).
bool recordInside(const QString& s, Span span, const QString& tag, Span& inside)
{
    // Only the blanks around the whole record are dropped. Blanks inside the parentheses stay part
    // of the items, since splitItems does not trim.
    span = trimmed(s, span);
    // The 2 stands for the parentheses, and this test also keeps the read of the character after
    // the tag inside the span. That character must be "(", so the tag "Vector3" does not accept
    // "Vector3x(1)".
    if (span.size() < tag.size() + 2 || !startsWith(s, span, tag) || s.at(span.begin + tag.size()) != QLatin1Char('('))
        return false;
    int depth = 0;
    // The scan starts on the opening parenthesis itself, so depth is 1 after the first step and
    // returns to 0 at its partner.
    for (int i = span.begin + tag.size(); i < span.end; ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            if (--depth == 0) {
                // The partner of the first parenthesis has to be the last character. In "A(1)(2)"
                // depth is back at 0 at position 3 while the span ends at 6, so the text is
                // refused.
                if (i != span.end - 1)
                    return false;
                // For "Vector3(1,2,3)" the inside is [8, 13), the text "1,2,3". "Vector3()" gives
                // an empty inside and still counts as a valid record.
                inside = Span{span.begin + tag.size() + 1, i};
                return true;
            }
        }
    }
    // The text ran out with a parenthesis still open.
    return false;
}

// The items of a record's inside, split at the separator where no
// parenthesis is open; empty items are dropped.
QVector<Span> splitItems(const QString& s, Span inside, const QString& separator)
{
    // Because empty items are dropped, the counts that callers check are counts of non-empty
    // items: with "," as separator, "1,,2" gives two items. "1,(2,3),4" gives three, as the inner
    // comma sits at depth 1.
    QVector<Span> items;
    int depth = 0;
    int start = inside.begin;
    const int n = separator.size();
    auto push = [&](int end) {
        if (end > start)
            items.append(Span{start, end});
    };
    // The loop head has no increment, because a separator moves i by its full length and any other
    // character by one.
    for (int i = inside.begin; i < inside.end;) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            // Depth cannot fall below 0 for an inside that comes from recordInside, which ends the
            // record at the first return to its outer level.
            --depth;
        } else if (depth == 0 && n > 0 && c == separator.at(0) && i + n <= inside.end
                   && QStringRef(&s, i, n) == separator) {
            push(i);
            // With the separator ", " and the inside "a, b", the item [0, 1) is pushed at i = 1
            // and the next one starts at 3.
            i += n;
            start = i;
            continue;
        }
        ++i;
    }
    push(inside.end);
    return items;
}

// The tag of an item written as tag(...): the word before its first "(",
// empty for a plain item.
QString itemTag(const QString& s, Span item)
{
    // "PartForces(1,2)" gives "PartForces". "(1)" has no word in front and "abc(1)x" does not end
    // with a parenthesis, so both count as plain items.
    for (int i = item.begin; i < item.end; ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('('))
            return i > item.begin && s.at(item.end - 1) == QLatin1Char(')') ? s.mid(item.begin, i - item.begin)
                                                                              : QString();
        // Any other character before the parenthesis makes the item plain. A labelled value such
        // as "name: Foo(1)" stops at the colon and is therefore not taken for a record.
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_')) || c.unicode() > 0x7f)
            return QString();
    }
    return QString();
}

// The value text of a plain item, without its label when it carries it.
QStringRef valueOf(const QString& s, Span item, const QString& label)
{
    // The label must match exactly, with its colon and blank. Without it the whole item is the
    // value. The result points into s, so it must not outlive that text.
    if (!label.isEmpty() && startsWith(s, item, label))
        item.begin += label.size();
    return QStringRef(&s, item.begin, item.size());
}

// True when the plain items carry the labels given (an item may carry none,
// but not another field's label).
bool labelsFit(const QString& s, const QVector<Span>& items, const QStringList& labels)
{
    // Only positions that both lists have are compared; the number of items is for the caller to
    // check.
    for (int i = 0; i < items.size() && i < labels.size(); ++i) {
        const Span item = items.at(i);
        if (labels.at(i).isEmpty() || startsWith(s, item, labels.at(i)))
            continue;
        // "word: " at the start is a label of some other field.
        int k = item.begin;
        // With "size: " expected, "gap: 2" stops at the colon after "gap" and is refused as
        // another field, while "2.5" stops at the point and passes as a value without a label.
        while (k < item.end && (s.at(k).isLetterOrNumber() || s.at(k) == QLatin1Char('_')))
            ++k;
        if (k > item.begin && k + 1 < item.end && s.at(k) == QLatin1Char(':') && s.at(k + 1) == QLatin1Char(' '))
            return false;
    }
    return true;
}

float realOf(const QStringRef& text)
{
    // The success flag of kyReadFinite is not passed on, so an unreadable number does not make the
    // record fail. v starts at 0 so that it has a defined value in that case.
    float v = 0.0f;
    kyReadFinite(text, &v);
    return v;
}

int intOf(const QStringRef& text)
{
    // Base 10 is fixed, so "010" is 10. Texts such as "0x10" or "1.5", and values beyond the range
    // of int, become 0 without failing the record.
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : 0;
}

uint32_t unsignedOf(const QStringRef& text)
{
    // Needed beside intOf for the upper half of the range: 4000000000 is kept here, while intOf
    // would turn it into 0.
    bool ok = false;
    const uint v = text.toUInt(&ok, 10);
    return ok ? v : 0u;
}

// The plain items and the tagged items of a record's inside.
struct Record
{
    // Plain items are known by their position and keep the order of the text; tagged ones are
    // found by name, so their order among themselves is free.
    QVector<Span> plain;
    QVector<QPair<QString, Span>> tagged;

    bool has(const QString& tag) const
    {
        for (const auto& t : tagged)
            if (t.first == tag)
                return true;
        return false;
    }
    Span get(const QString& tag) const
    {
        for (const auto& t : tagged)
            if (t.first == tag)
                return t.second;
        // An absent tag gives the empty span, which reads as an invalid record. Callers test has()
        // first where the item is optional.
        return Span();
    }
};

// Splits a record into its plain items (before the first tagged one) and its
// tagged items; false when a plain item follows a tagged one, a tag repeats
// or a tag is not one of those allowed.
bool readRecord(const QString& s, Span inside, const QString& separator, const QStringList& allowedTags, Record& out)
{
    // Appends to out without clearing it and may leave it half filled on failure, so each caller
    // passes a fresh Record and drops it when the result is false.
    for (const Span& item : splitItems(s, inside, separator)) {
        const QString tag = itemTag(s, item);
        if (tag.isEmpty()) {
            // Plain items get their meaning from their position, so all of them have to stand
            // before the first tagged one.
            if (!out.tagged.isEmpty())
                return false;
            out.plain.append(item);
            continue;
        }
        if (!allowedTags.contains(tag) || out.has(tag))
            return false;
        out.tagged.append(qMakePair(tag, item));
    }
    return true;
}

// ---- flat values ----

bool readIndexList(const QString& s, Span span, const QString& separator, const QString& tag, QVector<int>& out)
{
    Span inside;
    if (!recordInside(s, span, tag, inside))
        return false;
    // An item that is no integer still takes its place in the list, as 0, so later indices do not
    // shift. An empty list is valid and, unlike in readPointList, empties the output.
    const QVector<Span> items = splitItems(s, inside, separator);
    QVector<int> values;
    values.reserve(items.size());
    for (const Span& item : items)
        values.append(intOf(QStringRef(&s, item.begin, item.size())));
    out = values;
    return true;
}

bool readRealList(const QString& s, Span span, const QString& separator, const QString& tag, QVector<float>& out)
{
    Span inside;
    if (!recordInside(s, span, tag, inside))
        return false;
    // Collected aside like the index list; an empty record replaces the output with an empty list.
    QVector<float> values;
    for (const Span& item : splitItems(s, inside, separator))
        values.append(realOf(QStringRef(&s, item.begin, item.size())));
    out = values;
    return true;
}

bool readVector3(const QString& s, Span span, const QString& separator, const QString& tag, kyV3d& out)
{
    Span inside;
    if (!recordInside(s, span, tag, inside))
        return false;
    const QVector<Span> items = splitItems(s, inside, separator);
    // Exactly three non-empty items are needed, and they carry no labels. The output is untouched
    // when the count is wrong.
    if (items.size() != 3)
        return false;
    out = kyV3d(realOf(QStringRef(&s, items[0].begin, items[0].size())),
                realOf(QStringRef(&s, items[1].begin, items[1].size())),
                realOf(QStringRef(&s, items[2].begin, items[2].size())));
    return true;
}

bool readMatrix4(const QString& s, Span span, const QString& separator, const QString& tag, float out[16])
{
    Span inside;
    if (!recordInside(s, span, tag, inside))
        return false;
    const QVector<Span> items = splitItems(s, inside, separator);
    // The count is settled before the first write, and reading a number cannot fail, so out is
    // never half overwritten. The items go to out[0] to out[15] in the order of the text.
    if (items.size() != 16)
        return false;
    for (int i = 0; i < 16; ++i)
        out[i] = realOf(QStringRef(&s, items[i].begin, items[i].size()));
    return true;
}

// Nested lists: an empty list reads as success and leaves the output.
bool readPointList(const QString& s, Span span, const QString& separator, const QString& tag,
                   const QString& innerTag, QVector<kyV3d>& out)
{
    Span inside;
    if (!recordInside(s, span, tag, inside))
        return false;
    const QVector<Span> items = splitItems(s, inside, separator);
    // As a consequence, a text cannot clear points that a term already holds; it can only replace
    // them with a list that is not empty.
    if (items.isEmpty())
        return true;
    // The points are built aside, so one bad item, say the third of five, leaves the caller's list
    // as it was.
    QVector<kyV3d> points(items.size());
    for (int i = 0; i < items.size(); ++i)
        if (!readVector3(s, items.at(i), separator, innerTag, points[i]))
            return false;
    out = points;
    return true;
}

bool readMatrixList(const QString& s, Span span, const QString& separator, const QString& tag,
                    const QString& innerTag, QVector<kyMatrix4x4>& out)
{
    Span inside;
    if (!recordInside(s, span, tag, inside))
        return false;
    const QVector<Span> items = splitItems(s, inside, separator);
    if (items.isEmpty())
        return true;
    // Each matrix is filled in place through its m array, and the caller's list is replaced only
    // after the last one was read.
    QVector<kyMatrix4x4> matrices(items.size());
    for (int i = 0; i < items.size(); ++i)
        if (!readMatrix4(s, items.at(i), separator, innerTag, matrices[i].m))
            return false;
    out = matrices;
    return true;
}

// ---- records ----

// The common part of a term.
bool readCommon(const QString& s, Span span, const QString& separator, const QString& tag,
                kyThroughConnectionTerm& term)
{
    // The code below addresses these tags by index, so the order here must not change without
    // changing each use of tags[0] to tags[5].
    static const QStringList tags = {QStringLiteral("PivotPosition"), QStringLiteral("Normal"),
                                     QStringLiteral("PartIndices"),   QStringLiteral("StartPositions"),
                                     QStringLiteral("EndPositions"),  QStringLiteral("NetLocations")};
    Span inside;
    Record r;
    const QStringList& l = termFieldLabels();
    // Ten plain items are required; the eleventh, the selected flag, is optional.
    if (!recordInside(s, span, tag, inside) || !readRecord(s, inside, separator, tags, r)
        || (r.plain.size() != 10 && r.plain.size() != 11))
        return false;
    // The order of fields in the text differs from that of termFieldLabels: the seventh item
    // carries label 7, the tenth label 16 and the eleventh label 15. The assignments below rely on
    // the same pairs, so change both together.
    const QStringList expected = {l.at(0), l.at(1), l.at(2), l.at(3), l.at(4), l.at(5),
                                  l.at(7), l.at(8), l.at(10), l.at(16), l.at(15)};
    if (!labelsFit(s, r.plain, expected))
        return false;
    // Everything that can fail is read into copies that start from the term's current values. A
    // missing tagged item thus keeps the old value, and a bad one leaves the term unchanged.
    kyV3d pivot = term.pivotPosition;
    kyV3d normal = term.normal;
    QVector<int> parts = term.partIndices;
    QVector<kyV3d> starts = term.startPositions;
    QVector<kyV3d> ends = term.endPositions;
    QVector<int> net = term.netLocations;
    const QString vector3 = QStringLiteral("Vector3");
    // has() is asked first, so an absent item is skipped; a present item that does not parse
    // refuses the whole record.
    if ((r.has(tags[0]) && !readVector3(s, r.get(tags[0]), separator, tags[0], pivot))
        || (r.has(tags[1]) && !readVector3(s, r.get(tags[1]), separator, tags[1], normal))
        || (r.has(tags[2]) && !readIndexList(s, r.get(tags[2]), separator, tags[2], parts))
        || (r.has(tags[3]) && !readPointList(s, r.get(tags[3]), separator, tags[3], vector3, starts))
        || (r.has(tags[4]) && !readPointList(s, r.get(tags[4]), separator, tags[4], vector3, ends))
        || (r.has(tags[5]) && !readIndexList(s, r.get(tags[5]), separator, tags[5], net)))
        return false;
    // From here on nothing can fail, so the term is written completely or not at all.
    const QVector<Span>& p = r.plain;
    // The type comes from the text and may replace the one the term was created with;
    // readTermItems compares the two afterwards.
    term.type = fixtureTypeFromName(valueOf(s, p[0], l.at(0)).toString());
    term.name = decodeArgumentName(valueOf(s, p[1], l.at(1)).toString());
    term.index = intOf(valueOf(s, p[2], l.at(2)));
    term.subAreaIndex = intOf(valueOf(s, p[3], l.at(3)));
    term.pivotPartIndex = intOf(valueOf(s, p[4], l.at(4)));
    term.pivotCellIndex = intOf(valueOf(s, p[5], l.at(5)));
    term.uTexCoord = realOf(valueOf(s, p[6], l.at(7)));
    term.vTexCoord = realOf(valueOf(s, p[7], l.at(8)));
    term.geometryType = geometryTypeFromName(valueOf(s, p[8], l.at(10)).toString());
    term.fieldMask = unsignedOf(valueOf(s, p[9], l.at(16)));
    // The text carries no highlight state, so it is reset.
    term.highlighted = false;
    // Unlike a missing tagged item, a missing flag does not keep the old value but deselects the
    // term.
    term.selected = p.size() > 10 && intOf(valueOf(s, p[10], l.at(15))) != 0;
    term.pivotPosition = pivot;
    term.normal = normal;
    term.partIndices = parts;
    term.startPositions = starts;
    term.endPositions = ends;
    term.netLocations = net;
    return true;
}

bool readFixture(const QString& s, Span span, const QString& separator, const QString& tag, kyFixtureTerm& term)
{
    static const QStringList tags = {QStringLiteral("PartForces"), QStringLiteral("ConnectionTerm")};
    Span inside;
    Record r;
    // ConnectionTerm is mandatory and the plain items number 14, or 15 with a colour. The other
    // plain items may come without a label, but the fifteenth must carry "color: ".
    if (!recordInside(s, span, tag, inside) || !readRecord(s, inside, separator, tags, r)
        || (r.plain.size() != 14 && r.plain.size() != 15) || !r.has(tags[1])
        || !labelsFit(s, r.plain, fixtureFieldLabels() + QStringList(QStringLiteral("color: ")))
        || (r.plain.size() == 15 && !startsWith(s, r.plain.at(14), QStringLiteral("color: "))))
        return false;
    auto* drill = dynamic_cast<kyDrillTerm*>(&term);
    // Only a drill has part forces. For any other fixture a PartForces item makes the record
    // invalid; for a drill without that item the present forces stay.
    QVector<float> partForces = drill ? drill->partForces : QVector<float>();
    if (r.has(tags[0]) && (!drill || !readRealList(s, r.get(tags[0]), separator, tags[0], partForces)))
        return false;
    // readCommon writes to the term as soon as it succeeds, so it has to be the last step that can
    // fail. Moving a check behind it would leave a half-read term.
    if (!readCommon(s, r.get(tags[1]), separator, tags[1], term))
        return false;
    const QStringList& l = fixtureFieldLabels();
    const QVector<Span>& p = r.plain;
    term.diameter = realOf(valueOf(s, p[0], l.at(0)));
    term.length = realOf(valueOf(s, p[1], l.at(1)));
    // The force is written as three separate plain items, not as a nested Vector3.
    term.force = kyV3d(realOf(valueOf(s, p[2], l.at(2))), realOf(valueOf(s, p[3], l.at(3))),
                       realOf(valueOf(s, p[4], l.at(4))));
    term.forceN = realOf(valueOf(s, p[5], l.at(5)));
    term.forceT = realOf(valueOf(s, p[6], l.at(6)));
    term.forceAbs = realOf(valueOf(s, p[7], l.at(7)));
    term.pressure = realOf(valueOf(s, p[8], l.at(8)));
    term.thickness = realOf(valueOf(s, p[9], l.at(9)));
    term.holeIndex = intOf(valueOf(s, p[10], l.at(10)));
    term.rigidity = realOf(valueOf(s, p[11], l.at(11)));
    // Flags are numbers in the text: any integer other than 0 is true, whereas the word "true"
    // reads as 0 and so as false.
    term.sliping = intOf(valueOf(s, p[12], l.at(12))) != 0;
    term.partIndex = intOf(valueOf(s, p[13], l.at(13)));
    // Without the fifteenth item the term keeps its colour.
    if (p.size() > 14)
        term.color = unsignedOf(valueOf(s, p[14], QStringLiteral("color: ")));
    if (drill)
        drill->partForces = partForces;
    return true;
}

bool readClamp(const QString& s, Span span, const QString& separator, const QString& tag, kyClampTerm& term)
{
    static const QStringList tags = {QStringLiteral("Forces"), QStringLiteral("ConnectionTerm")};
    Span inside;
    Record r;
    // The two plain items are fields 5 and 6 of clampFieldLabels, so the indices of the items (0
    // and 1) and of their labels differ.
    if (!recordInside(s, span, tag, inside) || !readRecord(s, inside, separator, tags, r) || r.plain.size() != 2
        || !r.has(tags[1]) || !labelsFit(s, r.plain, {clampFieldLabels().at(5), clampFieldLabels().at(6)}))
        return false;
    // Starts from the term's own forces, which therefore survive a missing or empty Forces item.
    QVector<kyV3d> forces = term.forces;
    if (r.has(tags[0]) && !readPointList(s, r.get(tags[0]), separator, tags[0], QStringLiteral("Vector3"), forces))
        return false;
    // The last step that can fail, as in readFixture; the clamp's own fields follow once the
    // common part is in place.
    if (!readCommon(s, r.get(tags[1]), separator, tags[1], term))
        return false;
    const QStringList& l = clampFieldLabels();
    term.result = realOf(valueOf(s, r.plain[0], l.at(5)));
    term.thickness = realOf(valueOf(s, r.plain[1], l.at(6)));
    term.forces = forces;
    return true;
}

bool readProbe(const QString& s, Span span, const QString& separator, const QString& tag, kyProbeTerm& term)
{
    static const QStringList tags = {QStringLiteral("ConnectionTerm")};
    Span inside;
    Record r;
    if (!recordInside(s, span, tag, inside) || !readRecord(s, inside, separator, tags, r) || r.plain.size() != 1
        || !r.has(tags[0]) || !labelsFit(s, r.plain, probeFieldLabels()))
        return false;
    // The single plain item was counted and its label checked above, so after this call only
    // assignments remain.
    if (!readCommon(s, r.get(tags[0]), separator, tags[0], term))
        return false;
    term.result = realOf(valueOf(s, r.plain[0], probeFieldLabels().at(0)));
    return true;
}

bool readHole(const QString& s, Span span, const QString& separator, const QString& tag, kyHoleTerm& term)
{
    static const QStringList tags = {QStringLiteral("PerforationStructure"), QStringLiteral("Orientations"),
                                     QStringLiteral("ConnectionTerm"), QStringLiteral("Shift")};
    const QString defaultLabel = QStringLiteral("defaultFastener: ");
    Span inside;
    Record r;
    // Two to four plain items, with Orientations and ConnectionTerm mandatory. Labels are checked
    // for the first two only, because the remaining ones are told apart by their content in the
    // loop below.
    if (!recordInside(s, span, tag, inside) || !readRecord(s, inside, separator, tags, r) || r.plain.size() < 2
        || r.plain.size() > 4 || !r.has(tags[1]) || !r.has(tags[2]) || !labelsFit(s, r.plain.mid(0, 2), holeFieldLabels()))
        return false;
    // After gap and size: "nullptr" (no perforation structure) and the
    // default fastener, each at most once.
    bool none = false;
    bool hasDefault = false;
    QString defaultName;
    for (int i = 2; i < r.plain.size(); ++i) {
        const Span item = r.plain.at(i);
        // The two optional items may come in either order. A second "nullptr" or a second default
        // fastener falls through to the last branch and refuses the record.
        if (QStringRef(&s, item.begin, item.size()) == QLatin1String("nullptr") && !none) {
            none = true;
        } else if (startsWith(s, item, defaultLabel) && !hasDefault) {
            hasDefault = true;
            defaultName = decodeArgumentName(valueOf(s, item, defaultLabel).toString());
        } else {
            return false;
        }
    }
    // The text may not say both that there is no structure and that there is one. The content of a
    // PerforationStructure item is not read; its presence only keeps the term's installedFixture.
    if (none && r.has(tags[0]))
        return false;
    // Orientations and shift are read aside before the common part, which is the step that starts
    // to change the term.
    QVector<kyMatrix4x4> orientations = term.partTransforms;
    if (!readMatrixList(s, r.get(tags[1]), separator, tags[1], QStringLiteral("Matrix4"), orientations))
        return false;
    kyV3d shift = term.shift;
    if (r.has(tags[3]) && !readVector3(s, r.get(tags[3]), separator, tags[3], shift))
        return false;
    if (!readCommon(s, r.get(tags[2]), separator, tags[2], term))
        return false;
    const QStringList& l = holeFieldLabels();
    term.gap = realOf(valueOf(s, r.plain[0], l.at(0)));
    term.size = realOf(valueOf(s, r.plain[1], l.at(1)));
    // The structure a hole refers to is a live fixture: a text can only say
    // that there is none.
    if (!r.has(tags[0]))
        term.installedFixture = nullptr;
    // Without this item the default fastener of the term stays as it is.
    if (hasDefault)
        term.setDefaultFastenerName(defaultName);
    term.partTransforms = orientations;
    term.shift = shift;
    return true;
}

bool readDescription(const QString& s, Span span, const QString& separator, const QString& tag,
                     kyThroughConnectionTerm& term)
{
    // The choice rests on the type the term has before reading, since readCommon overwrites it.
    // The casts check that the object really is of the class that belongs to that type; a mismatch
    // is a failed read, not a bad access.
    switch (term.type) {
    case kyTERM_CLAMP:
        if (auto* clamp = dynamic_cast<kyClampTerm*>(&term))
            return readClamp(s, span, separator, tag, *clamp);
        return false;
    case kyTERM_PROBE:
        if (auto* probe = dynamic_cast<kyProbeTerm*>(&term))
            return readProbe(s, span, separator, tag, *probe);
        return false;
    case kyTERM_HOLE:
        if (auto* hole = dynamic_cast<kyHoleTerm*>(&term))
            return readHole(s, span, separator, tag, *hole);
        return false;
    // These three kinds share one record layout; readFixture itself finds out whether the term is
    // a drill.
    case kyTERM_RIVET:
    case kyTERM_FASTENER:
    case kyTERM_DRILL:
        if (auto* fixture = dynamic_cast<kyFixtureTerm*>(&term))
            return readFixture(s, span, separator, tag, *fixture);
        return false;
    default:
        return false;
    }
}

// The kind the record names in its common part (the record itself, or its
// "ConnectionTerm" item); -1 when it names none.
int recordKind(const QString& s, Span span, const QString& separator, const QString& tag)
{
    Span inside;
    if (!recordInside(s, span, tag, inside))
        return -1;
    const QVector<Span> items = splitItems(s, inside, separator);
    const QString label = termFieldLabels().at(0);
    // The first item that settles the question wins. The type is recognised by its label only, so
    // a record whose type is written without the label gives -1 here, although readCommon would
    // accept it.
    for (const Span& item : items) {
        if (startsWith(s, item, label))
            return fixtureTypeFromName(valueOf(s, item, label).toString());
        // For a record such as a clamp's, the type lies one level deeper, so the search goes on
        // inside the nested record.
        if (itemTag(s, item) == QLatin1String("ConnectionTerm"))
            return recordKind(s, item, separator, QStringLiteral("ConnectionTerm"));
    }
    return -1;
}

using TermPtr = std::unique_ptr<kyThroughConnectionTerm>;

// The items of a term list, each a new term of the kind that kindAt gives.
template <typename KindAt>
bool readTermItems(const QString& s, const QString& separator, const QString& outerTag, const QString& innerTag,
                   int expectedCount, KindAt kindAt, std::vector<TermPtr>& out)
{
    Span inside;
    if (!recordInside(s, Span{0, s.size()}, outerTag, inside))
        return false;
    const QVector<Span> items = splitItems(s, inside, separator);
    // A negative count means that any number of items is accepted, none included.
    if (expectedCount >= 0 && items.size() != expectedCount)
        return false;
    // The terms are owned here until the whole list is read, so each early return deletes those
    // already made.
    std::vector<TermPtr> terms;
    terms.reserve(size_t(items.size()));
    for (int i = 0; i < items.size(); ++i) {
        int kind = kindAt(i);
        // Each item of the kind its own record names.
        if (kind == -2)
            kind = recordKind(s, items.at(i), separator, innerTag);
        // Checked before createTerm: this catches the -1 of recordKind as well as kinds given by a
        // caller that lie beyond kyTERM_HOLE.
        if (kind < 0 || kind > kyTERM_HOLE)
            return false;
        TermPtr t(createTerm(kind));
        // readDescription has replaced the type by the one in the text, so the last test refuses
        // an item whose record names another kind than the one expected.
        if (!t || !readDescription(s, items.at(i), separator, innerTag, *t) || t->type != kind)
            return false;
        terms.push_back(std::move(t));
    }
    out = std::move(terms);
    return true;
}

// Reads a term list (quotes removed) and appends its terms to out, all of
// them or none.
template <typename Terms, typename KindAt>
bool appendTermList(const QString& separator, QString text, const QString& outerTag, const QString& innerTag,
                    int expectedCount, KindAt kindAt, Terms& out)
{
    // Removes the quotes everywhere in the text, also within names. The text is a copy, so the
    // caller's string is unchanged.
    text.remove(QLatin1Char('"'));
    std::vector<TermPtr> terms;
    if (!readTermItems(text, separator, outerTag, innerTag, expectedCount, kindAt, terms))
        return false;
    // release() hands the terms over as raw pointers, so whoever holds out has to delete them.
    // Terms that were in out before stay in front.
    for (TermPtr& t : terms)
        out.append(t.release());
    return true;
}

} // namespace

// ---- public readers ----

bool parseIndexList(const QString& separator, QString text, const QString& tag, QVector<int>& out)
{
    text.remove(QLatin1Char('"'));
    return readIndexList(text, Span{0, text.size()}, separator, tag, out);
}

bool parseVector3(const QString& separator, QString text, const QString& tag, kyV3d& out, bool removeQuotes)
{
    if (removeQuotes)
        text.remove(QLatin1Char('"'));
    return readVector3(text, Span{0, text.size()}, separator, tag, out);
}

bool parseMatrix4(const QString& separator, QString text, const QString& tag, float out[16])
{
    // Quotes are not removed here; a text still wrapped in them fails, because the tag must come
    // first.
    return readMatrix4(text, Span{0, text.size()}, separator, tag, out);
}

bool parseBoolList(const QString& separator, QString text, const QString& tag, QVector<bool>& out)
{
    text.remove(QLatin1Char('"'));
    Span inside;
    if (!recordInside(text, Span{0, text.size()}, tag, inside))
        return false;
    QVector<bool> values;
    // Only the exact word "true" counts; "1", "True" or a word with a blank before it gives false
    // without failing the list.
    for (const Span& item : splitItems(text, inside, separator))
        values.append(QStringRef(&text, item.begin, item.size()) == QLatin1String("true"));
    out = values;
    return true;
}

bool parsePointList(const QString& separator, QString text, const QString& tag, const QString& innerTag,
                    QVector<kyV3d>& out)
{
    text.remove(QLatin1Char('"'));
    return readPointList(text, Span{0, text.size()}, separator, tag, innerTag, out);
}

bool parseMatrixList(const QString& separator, QString text, const QString& tag, const QString& innerTag,
                     QVector<kyMatrix4x4>& out)
{
    return readMatrixList(text, Span{0, text.size()}, separator, tag, innerTag, out);
}

bool parseFixtureTypes(const QString& separator, QString text, const QString& tag, QVector<int>& out)
{
    text.remove(QLatin1Char('"'));
    Span inside;
    if (!recordInside(text, Span{0, text.size()}, tag, inside))
        return false;
    // Appends to out, unlike the other flat lists, which replace it; a caller that wants only the
    // new types must pass an empty vector.
    for (const Span& item : splitItems(text, inside, separator))
        out.append(fixtureTypeFromName(text.mid(item.begin, item.size())));
    return true;
}

bool parseTermGeometry(const QString& separator, QString text, const QString& tag, kyThroughConnectionTerm& term)
{
    // Reads the common part as a record of its own, with the tag given by the caller, and removes
    // no quotes.
    return readCommon(text, Span{0, text.size()}, separator, tag, term);
}

bool parseFixtureDescription(const QString& separator, QString text, const QString& tag, kyFixtureTerm& term,
                             bool removeQuotes)
{
    if (removeQuotes)
        text.remove(QLatin1Char('"'));
    return readFixture(text, Span{0, text.size()}, separator, tag, term);
}

bool parseClampDescription(const QString& separator, QString text, const QString& tag, kyClampTerm& term,
                           bool removeQuotes)
{
    if (removeQuotes)
        text.remove(QLatin1Char('"'));
    return readClamp(text, Span{0, text.size()}, separator, tag, term);
}

bool parseProbeDescription(const QString& separator, QString text, const QString& tag, kyProbeTerm& term,
                           bool removeQuotes)
{
    if (removeQuotes)
        text.remove(QLatin1Char('"'));
    return readProbe(text, Span{0, text.size()}, separator, tag, term);
}

bool parseHoleDescription(const QString& separator, QString text, const QString& tag, kyHoleTerm& term,
                          bool removeQuotes)
{
    if (removeQuotes)
        text.remove(QLatin1Char('"'));
    return readHole(text, Span{0, text.size()}, separator, tag, term);
}

bool parseTermDescription(const QString& separator, QString text, const QString& tag, kyThroughConnectionTerm& term,
                          bool removeQuotes)
{
    if (removeQuotes)
        text.remove(QLatin1Char('"'));
    return readDescription(text, Span{0, text.size()}, separator, tag, term);
}

bool parseTermList(const QString& separator, QString text, const QString& outerTag, const QString& innerTag,
                   const QVector<int>& kinds, QVector<kyThroughConnectionTerm*>& out)
{
    // The text must hold exactly as many items as kinds has entries, so empty kinds accept only an
    // empty list. The lambda refers to kinds but is used only during this call.
    return appendTermList(separator, std::move(text), outerTag, innerTag, kinds.size(),
                          [&kinds](int i) { return kinds.at(i); }, out);
}

bool parseTermList(const QString& separator, QString text, const QString& outerTag, const QString& innerTag,
                   const QVector<int>& kinds, QList<kyThroughConnectionTerm*>& out)
{
    return appendTermList(separator, std::move(text), outerTag, innerTag, kinds.size(),
                          [&kinds](int i) { return kinds.at(i); }, out);
}

bool parseTermListOfKind(const QString& separator, QString text, const QString& outerTag, const QString& innerTag,
                         int kind, QVector<kyThroughConnectionTerm*>& out)
{
    // Any number of items, but each record must name this kind; a single other one refuses the
    // whole list.
    return appendTermList(separator, std::move(text), outerTag, innerTag, -1, [kind](int) { return kind; }, out);
}

bool parseTermListOfOwnKinds(const QString& separator, QString text, const QString& outerTag,
                             const QString& innerTag, QVector<kyThroughConnectionTerm*>& out)
{
    // -2: the kind the item's own record names.
    return appendTermList(separator, std::move(text), outerTag, innerTag, -1, [](int) { return -2; }, out);
}

int termKindOfText(const QString& separator, QString text, const QString& tag)
{
    // Gives -1 when the text is not a record with this tag or when no labelled type is found.
    text.remove(QLatin1Char('"'));
    return recordKind(text, Span{0, text.size()}, separator, tag);
}
