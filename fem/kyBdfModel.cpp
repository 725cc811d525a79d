/*
 * Loads a bulk-data file through a kyBdfReader and converts its card lists into nodes, materials,
 * groups, elements, coordinate systems, connectors and constraints. loadFile runs the conversion
 * steps in a fixed order and stops at the first that fails; it then takes the message from the
 * reader into m_error before deleting that reader. A load adds to what the model already holds, so
 * the list sizes noted before the conversion mark where a failed load is cut back. Nodes are
 * converted first, because SPC1 cards later set bits in them through the reader's grid map.
 */
#include "kyBdfModel.h"

#include "common/kyLoadingSignals.h"
#include "common/kyMainServices.h"
#include "kyBdfCardFields.h"
#include "kyBdfConstraintSet.h"
#include "kyBdfNode.h"
#include "kyBdfReader.h"
#include "kyCoordSystem.h"
#include "kyFemConnectorMPC.h"
#include "kyFemConnectorRBE1.h"
#include "kyFemConnectorRBE2.h"
#include "kyFemConnectorRBE3.h"
#include "kyFemElement.h"
#include "kyFemGroup.h"
#include "kyFemMaterial.h"
#include "kyNodeComponent.h"
#include "kyRbe3WeightGroup.h"

#include <QDate>
#include <QFileInfo>
#include <QTime>

namespace {

// Deletes the objects from position first on and shortens the list to match. With first 0 it
// empties a list, and with a size noted earlier it undoes what was appended since; qMin keeps
// resize from ever lengthening the list with null entries.
template <class T>
void deleteFrom(QVector<T*>& list, int first)
{
    for (int i = first; i < list.size(); ++i)
        delete list[i];
    list.resize(qMin(first, list.size()));
}

// The count must not be 0; the callers ask only from inside a loop over that many cards. The
// 64-bit product avoids overflow from about 21 million cards on. Card 250 of 1000 gives 25, and
// the last one gives 99.
int percent(int index, int count)
{
    return int(qint64(index) * 100 / count);
}

} // namespace

kyBdfModel::kyBdfModel(kyLoadingSignals* widget_)
    : widget(widget_ ? widget_ : mainServices().loadingSignals())
{
}

kyBdfModel::~kyBdfModel()
{
    clear();
}

// Leaves the model empty and ready for another load. The pointers are set to null because
// constraintSet and loadFile look at them again.
void kyBdfModel::clear()
{
    deleteFrom(nodes, 0);
    deleteFrom(elements, 0);
    deleteFrom(rigidElements, 0);
    deleteFrom(groups, 0);
    deleteFrom(materials, 0);
    deleteFrom(coordSystems, 0);
    deleteFrom(mpcs, 0);
    delete constraints;
    constraints = nullptr;
    delete reader;
    reader = nullptr;
}

// Relies on node k standing at position k - 1, which convertNodes keeps up across several loads.
// An id outside the list gives null.
kyBdfNode* kyBdfModel::nodeById(int id) const
{
    return id >= 1 && id <= nodes.size() ? nodes[id - 1] : nullptr;
}

QString kyBdfModel::errorMessage() const
{
    return m_error;
}

void kyBdfModel::logLine(const QString& text, int kind)
{
    emit widget->sigAddLogString(text, kyLogType(kind));
}

QString kyBdfModel::startLine(const char* text)
{
    return QString::fromLatin1(text) + QTime::currentTime().toString(QStringLiteral("hh:mm:ss"))
        + QStringLiteral(" (") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))
        + QStringLiteral(")");
}

// Ends a conversion step: stores the message in the reader, adding the card's place when it has
// one, and closes the progress display that the step opened. It returns false so that a step can
// fail in one statement.
bool kyBdfModel::failStep(const QString& message, const kyBdfElementAbstract* card)
{
    const QString place = card ? reader->cardPlace(*card) : QString();
    reader->setErrorMessage(place.isEmpty() ? message : message + QLatin1Char('\n') + place);
    emit widget->sigLoadingStop();
    return false;
}

// Tells whether the grids that a connector names are in the file just read. The ids are looked up
// as old ids of the reader's maps, so the connector must still hold the file's numbering when this
// is called.
bool kyBdfModel::connectorGridsExist(const kyFemConnector& connector) const
{
    const int* gridMap = reader->idMaps[kySPEC_GRID];
    const int gridCount = reader->idMapCounts[kySPEC_GRID];
    const int* pointMap = reader->idMaps[kySPEC_POINT];
    const int pointCount = reader->idMapCounts[kySPEC_POINT];
    // Only a multipoint constraint may name a scalar point in place of a grid; the rigid elements
    // must name grids.
    const bool pointsToo = connector.kind == 3;
    auto exists = [&](int id) {
        return bdfIdMapLookup(id, gridMap, gridCount) > 0
            || (pointsToo && bdfIdMapLookup(id, pointMap, pointCount) > 0);
    };
    auto allExist = [&](const QVector<kyNodeComponent>& list) {
        for (const kyNodeComponent& n : list)
            if (!exists(n.node))
                return false;
        return true;
    };
    switch (connector.kind) {
    case 0: {
        const auto& c = static_cast<const kyFemConnectorRBE1&>(connector);
        return allExist(c.independents) && allExist(c.dependents);
    }
    case 1: {
        const auto& c = static_cast<const kyFemConnectorRBE2&>(connector);
        if (!exists(c.independentNode))
            return false;
        for (int n : c.dependentNodes)
            if (!exists(n))
                return false;
        return true;
    }
    case 2: {
        const auto& c = static_cast<const kyFemConnectorRBE3&>(connector);
        if (!exists(c.referenceNode))
            return false;
        for (const kyRbe3WeightGroup& g : c.weightGroups)
            for (int n : g.nodes)
                if (!exists(n))
                    return false;
        return allExist(c.dependents);
    }
    case 3: return allExist(static_cast<const kyFemConnectorMPC&>(connector).terms);
    default: return true;
    }
}

// Creates the set on first use, so constraints stays null in a model whose cards need none. Code
// that writes through constraints must call this first.
kyBdfConstraintSet* kyBdfModel::constraintSet()
{
    if (!constraints)
        constraints = new kyBdfConstraintSet;
    return constraints;
}

// Reads into a new reader while the previous one is kept aside, then converts. Every failure goes
// through giveUp, which puts the previous reader back; only success deletes it.
bool kyBdfModel::loadFile(const QString& path)
{
    // The reader of the last good load stays until this one succeeds: a
    // failed load leaves the model, and the files it names, as they were.
    kyBdfReader* previous = reader;
    reader = new kyBdfReader;
    m_error.clear();
    auto giveUp = [&]() {
        // The message has to be copied before the reader that holds it is deleted.
        m_error = reader->getErrorMessage();
        delete reader;
        reader = previous;
        return false;
    };

    if (!read(path)) {
        logLine(QStringLiteral("Error in the data file format:\n") + reader->getErrorMessage(), kyLOG_ERROR);
        return giveUp();
    }

    // What the model held before, so that a failed conversion leaves it so.
    m_nodeBase = nodes.size();
    // The conversion steps only append to these lists, so their sizes are enough to find and
    // remove what a failed load added.
    const int elementBase = elements.size(), rigidBase = rigidElements.size(), groupBase = groups.size();
    const int materialBase = materials.size(), coordBase = coordSystems.size(), mpcBase = mpcs.size();
    const bool hadConstraints = constraints != nullptr;
    // The constraint set is changed in place, so it needs a full copy rather than a size.
    const kyBdfConstraintSet savedConstraints = hadConstraints ? *constraints : kyBdfConstraintSet();

    logLine(startLine("Start reading ascii nodes at "), kyLOG_STEP);
    // The chain stops at the first step that fails, so a later step can count on the earlier ones.
    // Connectors come last because addSpc1 writes into the converted nodes.
    const bool ok = convertNodes() && convertMaterials() && convertGroups() && convertElements()
        && convertCoordSystems() && convertConnectors();
    if (!ok) {
        // This also undoes the constraint bits set by SPC1 cards, since they go only to nodes of
        // the current load.
        deleteFrom(nodes, m_nodeBase);
        deleteFrom(elements, elementBase);
        deleteFrom(rigidElements, rigidBase);
        deleteFrom(groups, groupBase);
        deleteFrom(materials, materialBase);
        deleteFrom(coordSystems, coordBase);
        deleteFrom(mpcs, mpcBase);
        if (hadConstraints) {
            *constraints = savedConstraints;
        } else {
            // The set was created by this load, so it is removed altogether and the pointer is
            // null again.
            delete constraints;
            constraints = nullptr;
        }
        return giveUp();
    }
    delete previous;
    // The report of the cards read lies beside the file read, never in the
    // current folder; a load that fails writes none.
    reader->writeRecognizedLog(QFileInfo(path).absolutePath() + QStringLiteral("/Recognized_BDF.log"));
    // Skipped records do not fail the load; their summary is kept in m_warning and logged.
    m_warning = reader->skippedSummary();
    if (!m_warning.isEmpty())
        logLine(QStringLiteral("Warning: records skipped while reading:\n") + m_warning, kyLOG_WARNING);
    return true;
}

// Fills the reader's card lists from the file and its includes. Post-processing runs only after
// all the files were read, and the conversion steps start only after this returns true.
bool kyBdfModel::read(const QString& path)
{
    // The reader reads the main file, then every file it includes in the
    // order met; a ".qz" container is decompressed first.
    if (!reader->readFiles(path, widget))
        return false;
    reader->postProcess();
    reader->reportPartGroups();
    reader->logUnrecognized(QStringLiteral("Unrecognized_BDF.log"));
    return true;
}

bool kyBdfModel::convertNodes()
{
    const QVector<kyBdfElementAbstract*>& cards = reader->cardLists[kySPEC_GRID];
    if (cards.isEmpty()) {
        reader->setErrorMessage(QStringLiteral("No existing nodes found\n"));
        return false;
    }
    emit widget->sigLoadingStart();
    nodes.reserve(nodes.size() + cards.size());
    for (int i = 0; i < cards.size(); ++i) {
        emit widget->sigLoadingSet(percent(i, cards.size()));
        kyBdfNode* node = new kyBdfNode;
        // The node is in the list before it is filled, so if its card is bad the rollback in
        // loadFile frees it with the others.
        nodes.append(node);
        if (!node->initFromBdf(*cards[i]))
            return failStep(bdfRecordText(*cards[i]), cards[i]);
        // Keep node k at position k - 1 also when the model held nodes before.
        node->id += m_nodeBase;
    }
    emit widget->sigLoadingStop();
    logLine(QStringLiteral("Read ") + QString::number(cards.size()) + QStringLiteral(" nodes"), kyLOG_INFO);
    return true;
}

// Turns material cards into materials, of which at least one must exist. A card name other than
// the four below leaves type 0, and a type for which no material can be created ends the load.
bool kyBdfModel::convertMaterials()
{
    const QVector<kyBdfElementAbstract*>& cards = reader->cardLists[kySPEC_MATERIALS];
    if (cards.isEmpty()) {
        reader->setErrorMessage(QStringLiteral("No materials are defined in the model\n"));
        return false;
    }
    emit widget->sigLoadingStart();
    logLine(startLine("Start reading ascii materials at "), kyLOG_STEP);
    for (int i = 0; i < cards.size(); ++i) {
        emit widget->sigLoadingSet(percent(i, cards.size()));
        const kyBdfElementAbstract& card = *cards[i];
        const QString name = bdfCardName(card);
        int type = 0;
        if (name == QLatin1String("MAT1"))
            type = 1;
        else if (name == QLatin1String("MAT2"))
            type = 2;
        else if (name == QLatin1String("MAT8"))
            type = 8;
        else if (name == QLatin1String("MAT9"))
            type = 9;
        kyFemMaterial* material = kyFemMaterial::create(type);
        if (!material)
            return failStep(QStringLiteral("Undefined record in materials found\n") + bdfRecordText(card), &card);
        // A MAT1 material must also pass completeIsotropic. The material is not yet in the list
        // here, so it has to be deleted by hand on failure.
        if (!material->initFromBdf(card) || (type == 1 && !material->completeIsotropic())) {
            delete material;
            return failStep(bdfRecordText(card), &card);
        }
        // The first material with an id wins: a later card with the same id, also from a later
        // load, is dropped without an error.
        if (isNewMaterialId(material))
            materials.append(material);
        else
            delete material;
    }
    emit widget->sigLoadingStop();
    return true;
}

bool kyBdfModel::isNewMaterialId(const kyFemMaterial* material) const
{
    for (const kyFemMaterial* m : materials) {
        if (m->id == material->id)
            return false;
    }
    return true;
}

// Converts the property cards of seven lists into groups. One list may well be empty, so the test
// for no groups at all has to wait until all seven were visited.
bool kyBdfModel::convertGroups()
{
    static const int kinds[7] = {3, 2, 4, 5, 6, 1, 7}; // PSOLID .. PBUSH as group kind codes
    emit widget->sigLoadingStart();
    logLine(startLine("Start reading groups at "), kyLOG_STEP);
    bool any = false;
    for (int list = kySPEC_PSOLID; list <= kySPEC_PBUSH; ++list) {
        const QVector<kyBdfElementAbstract*>& cards = reader->cardLists[list];
        any = any || !cards.isEmpty();
        for (int i = 0; i < cards.size(); ++i) {
            emit widget->sigLoadingSet(percent(i, cards.size()));
            // The table is indexed by the list number itself, so the numbers kySPEC_PSOLID to
            // kySPEC_PBUSH must lie within 0 to 6 in the order of the table: entry 0 gives kind 3,
            // entry 5 gives kind 1.
            kyFemGroup* group = kyFemGroup::create(kinds[list]);
            groups.append(group);
            if (!group->initFromBdf(*cards[i])) {
                logLine(QStringLiteral("Check fields in record: ") + bdfRecordText(*cards[i]) + QStringLiteral("\r\n"),
                        kyLOG_WARNING);
                return failStep(bdfRecordText(*cards[i]), cards[i]);
            }
        }
    }
    emit widget->sigLoadingStop();
    if (!any) {
        reader->setErrorMessage(QStringLiteral("No groups defined in the model\n"));
        return false;
    }
    return true;
}

// Creates each element by its card name and fills it from the card. A name without an element type
// and a card that does not fill its element both end the load, the latter with a special message
// when the property is the cause.
bool kyBdfModel::convertElements()
{
    const QVector<kyBdfElementAbstract*>& cards = reader->cardLists[kySPEC_ELEMENTS];
    if (cards.isEmpty()) {
        reader->setErrorMessage(QStringLiteral("No elements defined in the model\n"));
        return false;
    }
    emit widget->sigLoadingStart();
    logLine(startLine("Start reading ascii elements at "), kyLOG_STEP);
    elements.reserve(elements.size() + cards.size());
    for (int i = 0; i < cards.size(); ++i) {
        emit widget->sigLoadingSet(percent(i, cards.size()));
        const kyBdfElementAbstract& card = *cards[i];
        kyFemElement* element = kyFemElement::create(bdfCardName(card));
        if (!element)
            return failStep(QStringLiteral("Undefined record in elements found\n") + bdfRecordText(card), &card);
        // Appended before it is filled, so that the rollback owns it if the next step fails.
        elements.append(element);
        if (!element->initFromBdf(card)) {
            // A property id that is not in the model was renumbered to 0: the
            // element names a property card of a kind the reader does not
            // read (PCOMP, PBARL, ...) or none at all.
            if (bdfInt(card, 1) == 0)
                return failStep(QStringLiteral("The property that this element names is not in the model (only "
                                               "PSOLID, PSHELL, PROD, PBAR, PBEAM, PFAST and PBUSH are read):\n")
                                    + bdfRecordText(card),
                                &card);
            return failStep(bdfRecordText(card), &card);
        }
    }
    emit widget->sigLoadingStop();
    return true;
}

// Coordinate systems are optional, so an empty list is a success, unlike for nodes, materials,
// groups and elements.
bool kyBdfModel::convertCoordSystems()
{
    const QVector<kyBdfElementAbstract*>& cards = reader->cardLists[kySPEC_COORDS];
    if (cards.isEmpty())
        return true;
    emit widget->sigLoadingStart();
    logLine(startLine("Start reading ascii coordinates at "), kyLOG_STEP);
    for (int i = 0; i < cards.size(); ++i) {
        emit widget->sigLoadingSet(percent(i, cards.size()));
        const kyBdfElementAbstract& card = *cards[i];
        const QString name = bdfCardName(card);
        int type = 0;
        // The type is the number whose card name matches; a name that matches none of the six
        // leaves it at 0.
        for (int t = 1; t <= 6; ++t) {
            if (name == kyCoordSystem::cardNameOfType(t))
                type = t;
        }
        kyCoordSystem* system = kyCoordSystem::create(type);
        if (!system)
            return failStep(QStringLiteral("Undefined record in coordinate systems found\n") + bdfCardText(card), &card);
        if (!system->initFromBdf(card)) {
            delete system;
            return failStep(bdfRecordText(card), &card);
        }
        // A repeated first id drops the later system quietly. Second ids are not looked at here
        // but in the test after the loop.
        if (isNewCoordSystemId(system))
            coordSystems.append(system);
        else
            delete system;
    }
    emit widget->sigLoadingStop();
    // The progress display is already closed at this point, so the message is set directly instead
    // of through failStep.
    if (!coordSystemIdsDistinct()) {
        reader->setErrorMessage(QStringLiteral("Coordinate systems with equal indices are detected\n"));
        return false;
    }
    return true;
}

bool kyBdfModel::isNewCoordSystemId(const kyCoordSystem* system) const
{
    for (const kyCoordSystem* s : coordSystems) {
        if (s->id == system->id)
            return false;
    }
    return true;
}

// Checks the first and second ids of all systems together, since both share one numbering. Types
// up to 3 can carry a second system, with -1 for none. Sorting brings equal ids side by side: 3,
// 7, 3 becomes 3, 3, 7 and is refused.
bool kyBdfModel::coordSystemIdsDistinct() const
{
    QVector<int> ids;
    for (const kyCoordSystem* s : coordSystems) {
        ids.append(s->id);
        if (s->type <= 3 && s->secondId != -1)
            ids.append(s->secondId);
    }
    std::sort(ids.begin(), ids.end());
    return std::adjacent_find(ids.begin(), ids.end()) == ids.end();
}

// Converts rigid elements, single-point constraints and multipoint constraints, all from one mixed
// list. A card with another name is passed over without an error. Scalar points are set even when
// this list is empty.
bool kyBdfModel::convertConnectors()
{
    const QVector<kyBdfElementAbstract*>& cards = reader->cardLists[kySPEC_EXTRA];
    emit widget->sigLoadingStart();
    logLine(startLine("Start reading ascii records at "), kyLOG_STEP);
    for (int i = 0; i < cards.size(); ++i) {
        emit widget->sigLoadingSet(percent(i, cards.size()));
        const kyBdfElementAbstract& card = *cards[i];
        const QString name = bdfCardName(card);
        bool ok = true;
        if (name == QLatin1String("RBE1") || name == QLatin1String("RBE2") || name == QLatin1String("RBE3")) {
            // The digit of the name gives the connector kind, so "RBE3" becomes 2;
            // connectorGridsExist switches on the same numbers.
            kyFemConnector* rigid = kyFemConnector::create(name.at(3).unicode() - '1');
            rigidElements.append(rigid);
            ok = rigid->initFromBdf(card);
            // The grids can be checked only after initFromBdf has filled the connector's lists, so
            // the order of these two steps matters.
            if (ok && !connectorGridsExist(*rigid))
                return failStep(QStringLiteral("A grid that this rigid element names does not exist:\n")
                                    + bdfRecordText(card),
                                &card);
        } else if (name == QLatin1String("SPC1")) {
            ok = addSpc1(card);
        } else if (name == QLatin1String("SPC")) {
            ok = addSpc(card);
        } else if (name == QLatin1String("MPC")) {
            kyFemConnectorMPC* mpc = new kyFemConnectorMPC;
            mpcs.append(mpc);
            ok = mpc->initFromBdf(card);
            if (ok && !connectorGridsExist(*mpc))
                return failStep(QStringLiteral("A grid that this multipoint constraint names does not exist:\n")
                                    + bdfRecordText(card),
                                &card);
        }
        if (!ok)
            return failStep(bdfRecordText(card), &card);
    }
    emit widget->sigLoadingStop();
    return setScalarPoints();
}

// Applies one SPC1 card. With components given, it sets constraint bits in the named nodes; with C
// blank or 0, the ids are scalar points and are collected in the constraint set. Ids taken before
// a failure stay in place until loadFile rolls the load back.
bool kyBdfModel::addSpc1(const kyBdfElementAbstract& card)
{
    // Fields: SID, C, then grid ids, or SID, C, G1, "THRU", G2.
    const int size = bdfFieldCount(card);
    if (size < 3)
        return false;
    const QString c = bdfText(card, 1).trimmed();
    // A blank or zero component marks scalar points, which have no separate directions. The set is
    // created at once because take writes into it.
    const bool scalar = c.isEmpty() || c == QLatin1String("0");
    if (scalar)
        constraintSet();
    else if (!isComponentString(c))
        return false;

    int bits = 0;
    for (const QChar digit : c) {
        // Component n sets bit n - 1, so "123" gives 1 + 2 + 4 = 7 and "16" gives 1 + 32 = 33.
        if (digit >= QLatin1Char('1') && digit <= QLatin1Char('6'))
            bits |= 1 << (digit.unicode() - '1');
    }
    // The SPC1 ids are those of the file; the grids were renumbered, so each
    // id goes through the grid map to find its node.
    const int* gridMap = reader->idMaps[kySPEC_GRID];
    const int gridCount = reader->idMapCounts[kySPEC_GRID];
    // Takes one id and returns false only for a grid that must exist and does not. Scalar ids are
    // stored as written in the file, without any lookup.
    auto take = [&](int id, bool mustExist) {
        if (scalar) {
            constraints->constrainedPoints.append(id);
            return true;
        }
        const int newId = bdfIdMapLookup(id, gridMap, gridCount);
        // Numbers in the map count from 1 within this file, so the nodes of earlier loads have to
        // be added: with 100 nodes before, new number 3 is nodes[102].
        if (newId < 1 || m_nodeBase + newId > nodes.size())
            return !mustExist;
        // Bits are added, not replaced, so several SPC1 cards may constrain the same node.
        nodes[m_nodeBase + newId - 1]->constraints |= bits;
        return true;
    };

    // A text in field 3 means the range form, which must have exactly five fields, the word THRU
    // in any case, and two given ids that are not 0 and do not descend.
    if (size > 3 && bdfValueKind(card, 3) == kyVALUE_TEXT) {
        const int g1 = bdfInt(card, 2), g2 = bdfInt(card, 4);
        if (bdfText(card, 3).trimmed().compare(QLatin1String("THRU"), Qt::CaseInsensitive) != 0 || size != 5 || g1 == 0 || g2 == 0
            || g1 == kyBDF_UNDEFINED_INT || g2 == kyBDF_UNDEFINED_INT || g2 < g1)
            return false;
        if (scalar) {
            // Every id of the range is kept: a range longer than any model
            // could use is a damaged card that would exhaust the memory.
            if (qint64(g2) - g1 > kyBdfReader::maxScalarPointRange)
                return false;
            // The 64-bit counter lets the loop end even when g2 is the largest int, where an int
            // counter would overflow.
            for (qint64 id = g1; id <= g2; ++id)
                take(int(id), false);
            return true;
        }
        // Grids of the range need not all exist: the grids of the map (sorted
        // by file id) that fall in the range are taken, however wide it is.
        int lo = 0, hi = gridCount;
        // Finds the first map entry whose file id is at least g1. For ids 10, 25, 40 and the range
        // 20 THRU 40 it ends at position 1, and the loop below then takes 25 and 40.
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (gridMap[2 * qint64(mid)] < g1)
                lo = mid + 1;
            else
                hi = mid;
        }
        for (int k = lo; k < gridCount && gridMap[2 * qint64(k)] <= g2; ++k)
            take(gridMap[2 * qint64(k)], false);
        return true;
    }
    // In the list form each id is named on purpose, so a blank, a 0 or a grid that does not exist
    // makes the card fail, whereas a range skips the gaps.
    for (int k = 2; k < size; ++k) {
        const int id = bdfInt(card, k);
        if (id == 0 || id == kyBDF_UNDEFINED_INT || !take(id, true))
            return false;
    }
    return true;
}

// Adds one or two entries to the constraint set. The nodes themselves are not changed, and the
// grid id is stored as the card gives it.
bool kyBdfModel::addSpc(const kyBdfElementAbstract& card)
{
    // Fields: SID, then up to two triples G, C, D. The second triple counts
    // when any of its fields is given.
    constraintSet();
    for (int t = 0; t < 2; ++t) {
        // The triples start at fields 1 and 4, so the second one reads its grid, components and
        // value from fields 4, 5 and 6.
        const int g = bdfInt(card, 1 + 3 * t);
        const QString c = bdfText(card, 2 + 3 * t).trimmed();
        const bool dGiven = bdfRealGiven(card, 3 + 3 * t);
        if (g == kyBDF_UNDEFINED_INT) {
            // The first triple must name a grid. The second may be left out, but only as a whole:
            // components or a value without a grid make the card fail.
            if (t == 0 || !c.isEmpty() || dGiven)
                return false;
            break;
        }
        if (g <= 0)
            return false;
        if (!c.isEmpty() && c != QLatin1String("0") && !isComponentString(c))
            return false;
        kyBdfSpcEntry entry;
        entry.node = g;
        // The digits are kept as a decimal number, so "123" is stored as 123 and not as the bit
        // mask that addSpc1 builds.
        entry.components = c.isEmpty() ? 0 : c.toInt();
        // A blank value gets the undefined marker, which keeps it distinct from a value given as
        // 0.
        entry.value = dGiven ? bdfReal(card, 3 + 3 * t) : kyBDF_UNDEFINED_REAL;
        constraints->spcEntries.append(entry);
    }
    return true;
}

// Records the scalar points as a range. Only the first card's id is read, and the others are taken
// to follow it one by one: five cards starting at 101 give 101 to 105. A file without such cards
// is fine.
bool kyBdfModel::setScalarPoints()
{
    const QVector<kyBdfElementAbstract*>& cards = reader->cardLists[kySPEC_POINT];
    if (cards.isEmpty())
        return true;
    constraintSet();
    const int first = bdfInt(*cards[0], 0);
    if (first <= 0)
        return false;
    constraints->firstScalarPoint = first;
    // With a single card lastScalarPoint keeps the value it had.
    if (cards.size() > 1)
        constraints->lastScalarPoint = first + cards.size() - 1;
    return true;
}
