/*
 * Maps kind codes to names and to new terms, and uses that mapping to read terms from text or
 * binary and to copy them. Text reading looks at the kind first, creates a term of that kind and
 * lets it parse the same block again from its start. Binary reading takes the code off the device
 * and leaves the rest of the record to the term. A term returned from here belongs to the caller.
 */
#include "kyTermFunctions.h"

#include "kyBlackFixTerm.h"
#include "kyClampTerm.h"
#include "kyDrillTerm.h"
#include "kyFastenerTerm.h"
#include "kyHoleTerm.h"
#include "kyProbeTerm.h"
#include "common/kyRecordReader.h"
#include "kyRivetTerm.h"
#include "kyTextCursor.h"

#include <QIODevice>

#include <memory>

namespace {
// The position in this table is the kind code. A position found by termKindFromName goes on to
// createTerm, so the order has to agree with the codes in its switch.
const char* const kindNames[7] = {"RIVET", "FASTENER", "CLAMP", "PROBE", "DRILL", "HOLE", "BLACKFIX"};
}

QString termKindName(int code)
{
    if (code < 0 || code > 6)
        return QStringLiteral("unknown_type");
    return QString::fromLatin1(kindNames[code]);
}

int termKindFromName(const QString& name)
{
    for (int i = 0; i < 7; ++i)
        if (name == QLatin1String(kindNames[i]))
            return i;
    return -1;
}

int readTermKind(const char* text)
{
    // The cursor is local, so the caller's pointer still stands at "type" and can be handed to
    // readText, which expects the block from there.
    kyTextCursor c(text);
    if (!c.key("type"))
        return -1;
    return termKindFromName(c.token());
}

int wholeTermBlocksFrom(const char* text, qint64 bound, bool (*accept)(int kind), const char** after,
                        QStringList* names)
{
    int count = 0;
    const char* at = text;
    // The text position moves on only after a block has been read whole. When a third block
    // breaks, the count is 2 and *after points at the start of that third block, not at the place
    // where it broke. With a bound of 0 *after is text itself.
    while (count < bound) {
        const int kind = readTermKind(at);
        if (kind < 0 || !accept(kind))
            break;
        std::unique_ptr<kyThroughConnectionTerm> term(createTerm(kind));
        const char* next = nullptr;
        if (!term->readText(at, &next))
            break;
        if (names)
            names->append(term->name);
        at = next;
        ++count;
    }
    *after = at;
    return count;
}

kyThroughConnectionTerm* createTerm(int code)
{
    switch (code) {
    case kyTERM_RIVET: return new kyRivetTerm;
    case kyTERM_FASTENER: return new kyFastenerTerm;
    case kyTERM_CLAMP: return new kyClampTerm;
    case kyTERM_PROBE: return new kyProbeTerm;
    case kyTERM_DRILL: return new kyDrillTerm;
    case kyTERM_HOLE: return new kyHoleTerm;
    case kyTERM_BLACKFIX: return new kyBlackFixTerm;
    default: return nullptr;
    }
}

kyThroughConnectionTerm* readTermRecord(QIODevice* device)
{
    kyRecordReader r(device);
    // The code has to be consumed here because readBinary starts at the field behind it. On
    // failure the device is not moved back.
    const int code = r.readInt32();
    if (!r.ok())
        return nullptr;
    kyThroughConnectionTerm* term = createTerm(code);
    if (!term)
        return nullptr;
    if (!term->readBinary(device)) {
        delete term;
        return nullptr;
    }
    return term;
}

void copyHoleGeometryToTerm(kyThroughConnectionTerm* term, const kyHoleTerm* hole)
{
    if (!term || !hole)
        return;
    term->partIndices = hole->partIndices;
    term->startPositions = hole->startPositions;
    term->endPositions = hole->endPositions;
    if (kyDrillTerm* drill = dynamic_cast<kyDrillTerm*>(term)) {
        // The whole force goes to the first part and 0 to the others: a force of 100 in a hole
        // through three parts gives 100, 0, 0.
        drill->partForces.clear();
        drill->partForces.append(drill->forceN);
        for (int i = 1; i < hole->partIndices.size(); ++i)
            drill->partForces.append(0.0f);
    }
    term->pivotPartIndex = hole->pivotPartIndex;
    term->pivotCellIndex = hole->pivotCellIndex;
    term->pivotPosition = hole->pivotPosition;
    term->uTexCoord = hole->uTexCoord;
    term->vTexCoord = hole->vTexCoord;
}

void copyEveryValue(kyThroughConnectionTerm& target, const kyThroughConnectionTerm& source)
{
    // copyFrom runs first and the assignments below add what it leaves out. Each group applies
    // only when both terms are of the class it casts to. The value stamp stays at the 0 that
    // copyCommon sets.
    target.copyFrom(source);
    auto* f = dynamic_cast<kyFixtureTerm*>(&target);
    const auto* g = dynamic_cast<const kyFixtureTerm*>(&source);
    if (f && g) {
        // A drill keeps the default colour (it has none of its own).
        if (!dynamic_cast<kyDrillTerm*>(&target))
            f->color = g->color;
        f->forceAbs = g->forceAbs;
        f->partIndex = g->partIndex;
        f->visible = g->visible;
    }
    auto* d = dynamic_cast<kyDrillTerm*>(&target);
    const auto* e = dynamic_cast<const kyDrillTerm*>(&source);
    if (d && e)
        d->partForces = e->partForces;
    auto* h = dynamic_cast<kyHoleTerm*>(&target);
    const auto* k = dynamic_cast<const kyHoleTerm*>(&source);
    if (h && k) {
        h->shift = k->shift;
        h->setDefaultFastenerName(k->defaultFastenerName());
    }
    // A probe's copy drops its result; an exact copy keeps it.
    auto* p = dynamic_cast<kyProbeTerm*>(&target);
    const auto* q = dynamic_cast<const kyProbeTerm*>(&source);
    if (p && q)
        p->result = q->result;
}

kyThroughConnectionTerm* exactCopy(const kyThroughConnectionTerm& term)
{
    kyThroughConnectionTerm* copy = createTerm(term.type);
    if (copy)
        copyEveryValue(*copy, term);
    return copy;
}
