/*
 * Keeps the terms of one stage together with the history and friction records of its hole
 * fixtures, and reads and writes the stage. The stage owns its terms and deletes them. Records are
 * tied to terms by hole index, not by list position, so a change in hole numbering must go through
 * all three lists. Only addTerm creates records; reading a stage goes through it as well.
 */
#include "kyStage.h"

#include "kyFixtureTerm.h"
#include "common/kyRecordReader.h"
#include "common/kyRecordWriter.h"
#include "kyTermFunctions.h"
#include "kyThroughConnectionTerm.h"

#include <QIODevice>
#include <QtEndian>

namespace {
int holeIndexOf(const kyThroughConnectionTerm* term)
{
    const kyFixtureTerm* f = dynamic_cast<const kyFixtureTerm*>(term);
    // -1 stands for a term that has no hole index.
    return f ? f->holeIndex : -1;
}

// Smallest stage record: current byte, empty name, no terms, no parts, empty
// load file and the gravity vector.
constexpr int minimumTermRecord = 4 + 4 + 1 + 12 + 12 + 4 + 4;
} // namespace

kyStage::~kyStage()
{
    clearTerms();
}

// Takes ownership of the term. A null term is ignored.
void kyStage::addTerm(kyThroughConnectionTerm* term)
{
    if (!term)
        return;
    m_terms.append(term);
    if (term->isHoleFixture()) {
        kyFastenerHistoryRecord h;
        h.holeIndex = holeIndexOf(term);
        history.append(h);
        kyFrictionRecord f;
        f.holeIndex = h.holeIndex;
        frictionStates.append(f);
    }
}

// Changes the list only and makes no records, so a term taken out with takeTermAt and put back
// here keeps the ones it had.
void kyStage::insertTerm(int index, kyThroughConnectionTerm* term)
{
    if (term)
        m_terms.insert(index, term);
}

void kyStage::removeTermAt(int index)
{
    kyThroughConnectionTerm* term = m_terms.takeAt(index);
    // The hole index is read from the term, so this must come before the delete. The history is
    // left as it is.
    if (term->isHoleFixture())
        removeResultRecord(holeIndexOf(term));
    delete term;
}

// Ownership passes to the caller, and the records stay.
kyThroughConnectionTerm* kyStage::takeTermAt(int index)
{
    return m_terms.takeAt(index);
}

void kyStage::setTermAt(int index, kyThroughConnectionTerm* term)
{
    m_terms[index] = term;
}

void kyStage::clearTerms()
{
    qDeleteAll(m_terms);
    m_terms.clear();
    frictionStates.clear();
}

// Stores clones, so the source keeps its own terms. The source must not be this stage's own list,
// which is emptied first.
void kyStage::copyTermsFrom(const QVector<kyThroughConnectionTerm*>& source)
{
    qDeleteAll(m_terms);
    m_terms.clear();
    for (const kyThroughConnectionTerm* t : source)
        addTerm(t->clone());
}

void kyStage::updateFastenersFromLibrary(const QVector<kyThroughConnectionTerm*>& prototypes)
{
    for (kyThroughConnectionTerm* t : m_terms) {
        if (t->type != kyTERM_FASTENER)
            continue;
        kyFixtureTerm* f = static_cast<kyFixtureTerm*>(t);
        for (const kyThroughConnectionTerm* p : prototypes) {
            // The first prototype of the same name ends the search, even if it is no fixture and
            // changes nothing.
            if (p->name != f->name)
                continue;
            if (const kyFixtureTerm* pf = dynamic_cast<const kyFixtureTerm*>(p)) {
                f->diameter = pf->diameter;
                f->color = pf->color;
                // The library gives the size of the force and the fastener its direction: normal
                // (0, 0, 1) and forceN 500 give (0, 0, 500).
                f->setForceVector(f->normal * pf->forceN);
            }
            break;
        }
    }
}

// The pointer leads into the vector, so it holds only until a record is added or removed.
kyFrictionRecord* kyStage::findResultRecord(int holeIndex)
{
    for (kyFrictionRecord& r : frictionStates)
        if (r.holeIndex == holeIndex)
            return &r;
    return nullptr;
}

void kyStage::removeResultRecord(int holeIndex)
{
    for (int i = 0; i < frictionStates.size(); ++i)
        if (frictionStates.at(i).holeIndex == holeIndex) {
            frictionStates.remove(i);
            return;
        }
}

// Needs at least one history record; the last one belongs to the hole fixture added most recently.
void kyStage::setLastHistoryValues(double force, double moment)
{
    history.last().force = force;
    history.last().moment = moment;
}

void kyStage::shiftHoleIndices(int from, int delta)
{
    // A removal (delta < 0) leaves the records of the removed hole without
    // a hole.
    auto shift = [from, delta](int& index) {
        // With from 3 and delta -1, index 5 becomes 4, 3 becomes -1 and 2 stays; with delta +1, 3
        // stays and 4 becomes 5.
        if (index > from)
            index += delta;
        else if (delta < 0 && index == from)
            index = -1;
    };
    for (kyThroughConnectionTerm* t : m_terms)
        if (kyFixtureTerm* f = dynamic_cast<kyFixtureTerm*>(t))
            shift(f->holeIndex);
    for (kyFastenerHistoryRecord& r : history)
        shift(r.holeIndex);
    for (kyFrictionRecord& r : frictionStates)
        shift(r.holeIndex);
}

bool kyStage::write(QIODevice* device) const
{
    kyRecordWriter w;
    w.writeUInt8(current ? 1 : 0);
    w.writeString(name);
    w.writeInt32(m_terms.size());
    // The head must reach the device before the terms, which write to it directly; the parts and
    // gravity follow in a second writer. History and friction records are not written.
    device->write(w.bytes());
    for (const kyThroughConnectionTerm* t : m_terms)
        t->writeBinary(device);
    kyRecordWriter tail;
    tail.writeInt32(parts.size());
    for (int p : parts)
        tail.writeInt32(p);
    tail.writeString(m_gravityLoadFile);
    tail.writeV3d(gravity);
    device->write(tail.bytes());
    return true;
}

// Terms and parts are appended, so the stage should be empty beforehand. On false it keeps what
// was read up to then.
bool kyStage::read(QIODevice* device)
{
    kyRecordReader r(device);
    current = r.readUInt8() != 0;
    name = r.readString();
    const int termCount = r.readCount(minimumTermRecord);
    if (!r.ok())
        return false;
    for (int i = 0; i < termCount; ++i) {
        // Peeked, not read, so the type code is still there for readTermRecord.
        const QByteArray head = device->peek(4);
        if (head.size() != 4)
            return false;
        const int code = qFromLittleEndian<qint32>(head.constData());
        // Holes live in the hole list, never in a stage.
        if (code < 0 || code > 6 || code == kyTERM_HOLE)
            return false;
        kyThroughConnectionTerm* term = readTermRecord(device);
        if (!term)
            return false;
        addTerm(term);
    }
    const int partCount = r.readCount(4);
    for (int i = 0; i < partCount && r.ok(); ++i)
        parts.append(r.readInt32());
    const QString file = r.readString();
    const kyV3d g = r.readFiniteV3d();
    if (!r.ok())
        return false;
    // The vector is in the record either way, but without a load file its value is dropped for the
    // default one.
    if (file.isEmpty()) {
        m_gravityLoadFile.clear();
        gravity = kyV3d();
    } else {
        m_gravityLoadFile = file;
        gravity = g;
    }
    return true;
}
