/*
 * Loads Nastran bulk data decks through kyBdfModel and checks the entities they give, the error
 * texts, the log lines and the binary records. Two helpers carry the comparisons: modelAsCards
 * turns a loaded model back into deck text, and expectSameModel compares two models, either
 * strictly or within the precision that written cards keep. The fixture gives each test a folder
 * of its own and one signals object, to which tests connect lambdas that collect log lines. Model
 * ids run from 1 in the order of the file ids, while connectors, SPC entries and error texts keep
 * the file's ids, so many expectations depend on which of the two numberings applies.
 */
#include "fem/kyBdfModel.h"

#include "common/kyLoadingSignals.h"
#include "fem/kyBdfCardWriter.h"
#include "fem/kyBdfConstraintSet.h"
#include "fem/kyBdfNode.h"
#include "fem/kyBdfReader.h"
#include "fem/kyCoordSystem.h"
#include "fem/kyFemConnectorMPC.h"
#include "fem/kyFemConnectorRBE1.h"
#include "fem/kyFemConnectorRBE2.h"
#include "fem/kyFemConnectorRBE3.h"
#include "fem/kyFemElement.h"
#include "fem/kyFemElement1D.h"
#include "fem/kyFemElement2D.h"
#include "fem/kyFemElementFast.h"
#include "fem/kyFemGroup.h"
#include "fem/kyFemMaterial.h"
#include "kyTestEnv.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Runs a test body in a fresh current folder: the model writes its
// recognised-cards file there.
class BdfModel : public ::testing::Test
{
protected:
    // The previous current folder is read before the change, because it is process-wide and
    // TearDown has to put it back for the tests that follow. The fresh folder is named after the
    // running test.
    void SetUp() override
    {
        m_old = QDir::currentPath();
        m_dir = kytest::freshDir(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        QDir::setCurrent(m_dir);
    }
    void TearDown() override { QDir::setCurrent(m_old); }

    // Returns the full path of the file written. Opening with WriteOnly truncates, so a name used
    // again replaces the earlier content, and the QFile closes on return, so the text is on disk
    // before the caller loads it. Folders are not created here: one named inside the name must
    // exist already. The check is an EXPECT because ASSERT macros need a function that returns
    // void.
    QString writeFile(const QString& name, const QByteArray& text)
    {
        const QString path = m_dir + QLatin1Char('/') + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }

    QString m_dir;
    QString m_old;
    // Shared by the models of one test. The connected lambdas hold references to locals of the
    // test body, so nothing may emit through it once the body has ended.
    kyLoadingSignals m_signals;
};

// The written form of a whole model: the entities' own card writers, and
// GRID and CORD cards written here (the model has no writer of its own for
// them; positions are in the basic system, the PS field carries the node's
// constraint bits).
QByteArray modelAsCards(const kyBdfModel& model)
{
    // Grids are written with the ids of the file the model was read from:
    // the connectors keep those ids, and the elements and systems are
    // written with them too, so that the deck names one grid by one id.
    const int* gridMap = model.reader->idMaps[kySPEC_GRID];
    // The map holds pairs of ints and the count is in pairs, so model id n has its file id at
    // index 2 * (n - 1). For the plate deck, with grids 10, 20, 30 and 40, model id 3 reads index
    // 4 and gives 30. An id outside 1..gridCount, such as 0 for no node, comes back unchanged.
    const int gridCount = model.reader->idMapCounts[kySPEC_GRID];
    auto fileId = [&](int id) { return id >= 1 && id <= gridCount ? gridMap[2 * (id - 1)] : id; };
    QByteArray out;
    for (const kyBdfNode* n : model.nodes) {
        QString ps;
        // Bit b stands for component b + 1: constraints 0x7 is written as "123" and 0x8 as "4".
        for (int b = 0; b < 6; ++b) {
            if (n->constraints & (1 << b))
                ps += QChar('1' + b);
        }
        // The large-field form takes an 8-character name and four 16-character fields a line. The
        // blank second field is the grid's coordinate system, left empty so that reading applies
        // no conversion to positions that are already basic.
        out += QString::asprintf("GRID*   %-16d%-16s", fileId(n->id), "").toLatin1();
        writeBdfReal16(out, n->x);
        writeBdfReal16(out, n->y);
        out += "\r\n*       ";
        writeBdfReal16(out, n->z);
        // The blank field ahead of the constraint digits holds the place of the displacement
        // system; without it the digits would be read as a system id.
        out += QString::asprintf("%-16s%-16s\r\n", "", qPrintable(ps)).toLatin1();
    }
    for (const kyCoordSystem* c : model.coordSystems) {
        const QString name = kyCoordSystem::cardNameOfType(c->type);
        // A system defined by grids gives a pointer to its grid ids, and one defined by points
        // gives null and takes the other branch.
        if (const int* g = c->gridIds()) {
            out += QString::asprintf("%-8s%-8d%-8d%-8d%-8d", qPrintable(name), c->id, fileId(g[0]), fileId(g[1]),
                                     fileId(g[2]))
                       .toLatin1();
            // One card can define two systems. The second takes entries 3 to 5 of the grid ids and
            // is written only when it has an id.
            if (c->secondId > 0)
                out += QString::asprintf("%-8d%-8d%-8d%-8d", c->secondId, fileId(g[3]), fileId(g[4]), fileId(g[5]))
                           .toLatin1();
            out += "\r\n";
        } else {
            const float* p = c->definingPoints();
            out += QString::asprintf("%-8s%-16d%-16s", qPrintable(name + QLatin1Char('*')), c->id, "").toLatin1();
            // Nine reals give the three defining points. The first line already holds the id and a
            // blank reference system, so only two reals fit there; the breaks before indices 2 and
            // 6 give lines of two, four and three reals.
            for (int k = 0; k < 9; ++k) {
                if (k == 2 || k == 6)
                    out += "\r\n*       ";
                writeBdfReal16(out, p[k]);
            }
            out += "\r\n";
        }
    }
    // Scalar points, which MPC terms may name, with their file ids.
    const int* pointMap = model.reader->idMaps[kySPEC_POINT];
    for (int i = 0; i < model.reader->idMapCounts[kySPEC_POINT]; ++i)
        out += QString::asprintf("SPOINT  %-8d\r\n", pointMap[2 * i]).toLatin1();
    for (const kyFemMaterial* m : model.materials)
        m->writeCardLarge(out);
    for (const kyFemGroup* g : model.groups)
        g->writeCard(out);
    for (const kyFemElement* e : model.elements) {
        // The element writes its own node ids: they are swapped for the
        // file's ids while it writes.
        auto* w = const_cast<kyFemElement*>(e);
        // Collects the addresses of the node ids inside the element, so that one loop can replace
        // them and another can restore them, whatever the element's class.
        QVector<int*> places;
        for (unsigned i = 0; i < w->cornerCount; ++i)
            places.append(&w->corners[i]);
        // Extra nodes of zero or below name no grid and are left as they are.
        for (unsigned j = 0; j < w->extraCount; ++j)
            if (w->extras[j] > 0)
                places.append(&w->extras[j]);
        // Bars may take their orientation from a node instead of a vector. That node is a grid id
        // too and has to be swapped with the corners.
        if (auto* line = dynamic_cast<kyFemElement1D*>(w))
            if (line->orientationNode > 0)
                places.append(&line->orientationNode);
        if (auto* fast = dynamic_cast<kyFemElementFast*>(w))
            if (fast->gs > 0)
                places.append(&fast->gs);
        // Runs parallel to places: entry k is the model id that belongs back at address k.
        QVector<int> kept;
        for (int* slot : places) {
            kept.append(*slot);
            *slot = fileId(*slot);
        }
        w->writeCard(out);
        // The model must leave this function as it came, since the caller compares it with the
        // copy read back, and that copy holds model ids.
        for (int k = 0; k < places.size(); ++k)
            *places[k] = kept[k];
    }
    // Connectors are written without a swap, because they already hold file ids.
    for (const kyFemConnector* c : model.rigidElements)
        c->writeCard(out);
    for (const kyFemConnectorMPC* c : model.mpcs)
        c->writeCard(out);
    return out;
}

// Reals written with 4 decimals and cut to 8 characters keep four to five
// significant digits (0.1256637 is written 0.1257); blank fields stand for
// magnitudes up to 1e-5.
bool close(float a, float b, float rel = 5e-4f)
{
    // The bound is a relative part plus a fixed 1.1e-5. For 0.1256637 against 0.1257 the
    // difference is about 3.6e-5 and the bound about 7.4e-5, so they agree; 1e-5 against a blank
    // read as 0 passes through the fixed part. With rel 0 only the fixed part is left. A NaN on
    // either side compares false.
    return std::fabs(a - b) <= rel * std::max(std::fabs(a), std::fabs(b)) + 1.1e-5f;
}

// Gives the bytes an entity writes for itself, so that two entities can be compared over their
// whole record without naming its fields.
template <class T>
QByteArray recordOf(const T* entity)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    entity->writeBinary(buf);
    return buf.data();
}

// Entity-by-entity comparison of two models. With exact set, every value
// must agree bit for bit (the binary records are compared); otherwise reals
// agree within the written precision.
void expectSameModel(const kyBdfModel& a, const kyBdfModel& b, bool exact)
{
    // The sizes are asserted before each loop, since the loop indexes both lists by the size of
    // the first. A failed ASSERT leaves this function only; the calling test goes on.
    ASSERT_EQ(a.nodes.size(), b.nodes.size());
    for (int i = 0; i < a.nodes.size(); ++i) {
        const kyBdfNode& n = *a.nodes[i];
        const kyBdfNode& m = *b.nodes[i];
        ASSERT_EQ(n.id, m.id);
        ASSERT_EQ(n.constraints, m.constraints) << n.id;
        // Positions are written in 16-character fields, which keep far more digits than the
        // 8-character ones, hence the tighter tolerance.
        const float rel = exact ? 0.0f : 2e-6f;
        ASSERT_TRUE(close(n.x, m.x, rel) && close(n.y, m.y, rel) && close(n.z, m.z, rel)) << n.id;
    }
    ASSERT_EQ(a.materials.size(), b.materials.size());
    for (int i = 0; i < a.materials.size(); ++i) {
        const kyFemMaterial& p = *a.materials[i];
        const kyFemMaterial& q = *b.materials[i];
        ASSERT_EQ(p.type, q.type);
        ASSERT_EQ(p.id, q.id);
        // The loop takes its limit from the first material and indexes both, so the type check has
        // to come before it.
        for (int k = 0; k < p.parameterCount; ++k)
            ASSERT_TRUE(close(p.params[k], q.params[k], exact ? 0.0f : 1e-6f)) << p.id << " " << k;
    }
    ASSERT_EQ(a.groups.size(), b.groups.size());
    for (int i = 0; i < a.groups.size(); ++i) {
        const kyFemGroup& g = *a.groups[i];
        const kyFemGroup& h = *b.groups[i];
        ASSERT_EQ(g.type, h.type);
        ASSERT_EQ(g.id, h.id);
        ASSERT_EQ(g.name, h.name);
        for (int k = 0; k < g.idCount; ++k)
            ASSERT_EQ(g.ids[k], h.ids[k]) << g.id;
        // Group values get the wider tolerance of the short fields, whereas the material
        // parameters above were written in large fields.
        for (int k = 0; k < g.valueCount; ++k)
            ASSERT_TRUE(close(g.values[k], h.values[k], exact ? 0.0f : 5e-4f)) << g.id << " " << k;
    }
    ASSERT_EQ(a.elements.size(), b.elements.size());
    for (int i = 0; i < a.elements.size(); ++i) {
        const kyFemElement& e = *a.elements[i];
        const kyFemElement& f = *b.elements[i];
        ASSERT_EQ(e.type, f.type);
        ASSERT_EQ(e.id, f.id);
        ASSERT_EQ(e.propertyId, f.propertyId);
        for (unsigned k = 0; k < e.cornerCount; ++k)
            ASSERT_EQ(e.corners[k], f.corners[k]) << e.id;
        for (unsigned k = 0; k < e.extraCount; ++k)
            ASSERT_EQ(e.extras[k], f.extras[k]) << e.id;
        // The whole record is compared here, so the field-by-field checks with a tolerance below
        // are skipped.
        if (exact) {
            ASSERT_EQ(recordOf(&e), recordOf(&f)) << e.id;
            continue;
        }
        // The types were asserted equal above, so finding the class of one element by dynamic_cast
        // is enough to allow a static_cast of the other.
        if (auto* s = dynamic_cast<const kyFemElement2D*>(&e)) {
            auto* t = static_cast<const kyFemElement2D*>(&f);
            ASSERT_TRUE(close(s->theta, t->theta) && close(s->zoffs, t->zoffs)) << e.id;
            for (unsigned k = 0; k < e.cornerCount; ++k)
                ASSERT_TRUE(close(s->thickness[k], t->thickness[k])) << e.id;
        }
        // For line elements the orientation node and the entries must match exactly, while the
        // orientation vector and the six end offsets are reals that went through rounding.
        if (auto* l = dynamic_cast<const kyFemElement1D*>(&e)) {
            auto* m = static_cast<const kyFemElement1D*>(&f);
            ASSERT_EQ(l->orientationNode, m->orientationNode) << e.id;
            for (int k = 0; k < 3; ++k)
                ASSERT_TRUE(close(l->orientation[k], m->orientation[k])) << e.id;
            for (int k = 0; k < l->entryCount; ++k)
                ASSERT_EQ(l->entries[k], m->entries[k]) << e.id;
            for (int k = 0; k < 6; ++k)
                ASSERT_TRUE(close(l->offsets[k], m->offsets[k])) << e.id;
        }
    }
    ASSERT_EQ(a.coordSystems.size(), b.coordSystems.size());
    for (int i = 0; i < a.coordSystems.size(); ++i) {
        const kyCoordSystem& c = *a.coordSystems[i];
        const kyCoordSystem& d = *b.coordSystems[i];
        ASSERT_EQ(c.type, d.type);
        ASSERT_EQ(c.id, d.id);
        ASSERT_EQ(c.secondId, d.secondId);
        ASSERT_EQ(c.name, d.name);
        // Grid ids are compared in model numbering. They agree after a round trip because the file
        // ids are written out and renumbered in the same order on reading.
        if (c.gridIds()) {
            for (int k = 0; k < 6; ++k)
                ASSERT_EQ(c.gridIds()[k], d.gridIds()[k]);
        } else {
            for (int k = 0; k < 9; ++k)
                ASSERT_TRUE(close(c.definingPoints()[k], d.definingPoints()[k], exact ? 0.0f : 2e-6f));
        }
    }
    // Connectors: ids and node lists exactly; coefficients and weights within
    // the written precision.
    ASSERT_EQ(a.rigidElements.size(), b.rigidElements.size());
    for (int i = 0; i < a.rigidElements.size(); ++i) {
        const kyFemConnector& c = *a.rigidElements[i];
        const kyFemConnector& d = *b.rigidElements[i];
        ASSERT_EQ(c.kind, d.kind);
        // Kind 2 is the RBE3, whose weights are rounded when written, so its fields are compared
        // one by one. Connectors of other kinds must give identical records even after a trip
        // through cards.
        if (c.kind == 2) {
            auto& r = static_cast<const kyFemConnectorRBE3&>(c);
            auto& s = static_cast<const kyFemConnectorRBE3&>(d);
            ASSERT_EQ(r.id, s.id);
            ASSERT_EQ(r.referenceNode, s.referenceNode);
            ASSERT_EQ(r.referenceComponents, s.referenceComponents);
            ASSERT_EQ(r.weightGroups.size(), s.weightGroups.size()) << r.id;
            // Groups are matched by position, so the order of the weight groups, and of the nodes
            // within each, must survive the writing too.
            for (int k = 0; k < r.weightGroups.size(); ++k) {
                ASSERT_TRUE(close(r.weightGroups[k].weight, s.weightGroups[k].weight)) << r.id;
                ASSERT_EQ(r.weightGroups[k].components, s.weightGroups[k].components) << r.id;
                ASSERT_EQ(r.weightGroups[k].nodes, s.weightGroups[k].nodes) << r.id;
            }
            ASSERT_EQ(r.dependents.size(), s.dependents.size()) << r.id;
            for (int k = 0; k < r.dependents.size(); ++k)
                ASSERT_EQ(r.dependents[k].node * 1000000 + r.dependents[k].components,
                          s.dependents[k].node * 1000000 + s.dependents[k].components);
        } else {
            ASSERT_EQ(recordOf(&c), recordOf(&d)) << c.id;
        }
    }
    ASSERT_EQ(a.mpcs.size(), b.mpcs.size());
    for (int i = 0; i < a.mpcs.size(); ++i) {
        const kyFemConnectorMPC& c = *a.mpcs[i];
        const kyFemConnectorMPC& d = *b.mpcs[i];
        ASSERT_EQ(c.id, d.id);
        ASSERT_EQ(c.terms.size(), d.terms.size());
        // Coefficients run parallel to the terms: coefficient k belongs to the node and components
        // of term k.
        for (int k = 0; k < c.terms.size(); ++k) {
            ASSERT_EQ(c.terms[k].node, d.terms[k].node);
            ASSERT_EQ(c.terms[k].components, d.terms[k].components);
            ASSERT_TRUE(close(c.coefficients[k], d.coefficients[k], exact ? 0.0f : 5e-4f)) << c.id;
        }
    }
}

// False also for a model that holds no groups.
bool hasGroupOfKind(const kyBdfModel& model, int type)
{
    for (const kyFemGroup* g : model.groups) {
        if (g->type == type)
            return true;
    }
    return false;
}

} // namespace

// Each deck is loaded, written as cards, loaded again and compared within the written precision. A
// deck that the model refuses is accepted here as long as it leaves an error message and an empty
// model.
TEST_F(BdfModel, RealDecksRoundTripThroughCards)
{
    KY_REQUIRE_TESTDATA(data);
    const QStringList decks = {
        "bdf/W1000BOstat.dat", "bdf/rbe3.bdf", "bdf/d10011a.inp", "bdf/cbush_test.bdf", "bdf/t01291a.inp",
        "bdf/d173.bdf", "bdf/cqra00366.bdf", "bdf/static_solid_shell_bar/static_solid_shell_bar.bdf",
        "bdf/a101x.dat", "bdf/cquad4.bdf", "bdf/iSat/iSat_launch_100Hz.dat",
        "bdf/wingbox_stitched_together-000.bdf"};
    // Counts the decks that went the whole way. Refused decks and those with unwritable groups are
    // skipped, so without the minimum at the end the test could pass having compared nothing.
    int roundTrips = 0;
    for (const QString& deck : decks) {
        SCOPED_TRACE(deck.toStdString());
        kyBdfModel model(&m_signals);
        if (!model.loadFile(data + QLatin1Char('/') + deck)) {
            // A deck the model refuses holds nothing afterwards.
            EXPECT_FALSE(model.errorMessage().isEmpty());
            EXPECT_TRUE(model.nodes.isEmpty() && model.elements.isEmpty() && model.groups.isEmpty()
                        && model.materials.isEmpty());
            continue;
        }
        // PBEAM and PFAST groups have no card writer, so their decks cannot
        // be written back whole.
        if (hasGroupOfKind(model, 6) || hasGroupOfKind(model, 1))
            continue;
        // The same name serves each deck: the previous copy is overwritten, and it was needed only
        // until its comparison was done.
        const QString copy = writeFile(QStringLiteral("written.bdf"), modelAsCards(model));
        kyBdfModel back(&m_signals);
        ASSERT_TRUE(back.loadFile(copy)) << back.errorMessage().toStdString();
        expectSameModel(model, back, false);
        ++roundTrips;
    }
    EXPECT_GE(roundTrips, 3);
}

// Works on the reader directly, since a refused load leaves no nodes to look at. The files are
// read and post-processed first; only then are the id map and the converted cards looked up.
TEST_F(BdfModel, SatelliteGridsInLocalSystemsReachTheBasicSystem)
{
    KY_REQUIRE_TESTDATA(data);
    // The satellite deck reads and converts its grids; the whole model is
    // refused later because its PBUSH cards give no "RCV" line. The nodes are
    // made from the converted GRID cards as the model makes them.
    kyBdfReader reader;
    ASSERT_TRUE(reader.readFiles(data + QStringLiteral("/bdf/iSat/iSat_launch_100Hz.dat"), &m_signals));
    reader.postProcess();
    struct Case { int fileId; float x, y, z; };
    // Computed by hand from the CORD2R cards 4, 6 and 9 of iSat_launch.inc:
    // u = (B - A) / |B - A|, n = u x (C - A) / |..|, m = n x u,
    // basic = A + x m + y n + z u.
    const Case cases[] = {
        {1, -4.5f, -7.5f, -14.0f},                  // system 4, the basic axes
        {3445, 17.106624f, 8.499954f, 0.0f},        // system 6, local (8.558032, -1.59189, 19.54848)
        {3714, -8.499961f, 17.106622f, 0.0f},       // system 9, the same local position
    };
    for (const Case& c : cases) {
        // The lookup turns the file id into the model id, which counts from 1, while the card list
        // counts from 0. The check that follows keeps a failed lookup from indexing the list with
        // -1.
        const int newId = bdfIdMapLookup(c.fileId, reader.idMaps[kySPEC_GRID], reader.idMapCounts[kySPEC_GRID]);
        ASSERT_GE(newId, 1) << c.fileId;
        kyBdfNode node;
        ASSERT_TRUE(node.initFromBdf(*reader.cardLists[kySPEC_GRID][newId - 1])) << c.fileId;
        EXPECT_EQ(node.id, newId);
        // The tolerance is absolute and leaves room for rounding in the deck's digits and in the
        // computed axes.
        EXPECT_NEAR(node.x, c.x, 2e-4) << c.fileId;
        EXPECT_NEAR(node.y, c.y, 2e-4) << c.fileId;
        EXPECT_NEAR(node.z, c.z, 2e-4) << c.fileId;
    }

    // Its CBAR cards name PBARL properties, which the model does not read:
    // refused with the card and its place.
    kyBdfModel model(&m_signals);
    EXPECT_FALSE(model.loadFile(data + QStringLiteral("/bdf/iSat/iSat_launch_100Hz.dat")));
    EXPECT_TRUE(model.errorMessage().startsWith(QStringLiteral("The property that this element names")))
        << model.errorMessage().toStdString();
    EXPECT_TRUE(model.errorMessage().contains(QStringLiteral("iSat_launch.inc, line "))) << model.errorMessage().toStdString();
}

// Packs a plain deck into a container of 64 leading bytes, a 4-byte little-endian length and a
// block from qCompress. Loading it must give the model that the plain deck gives, and a false
// length must fail the load.
TEST_F(BdfModel, CompressedContainerGivesTheSameModel)
{
    KY_REQUIRE_TESTDATA(data);
    const QString plain = data + QStringLiteral("/bdf/W1000BOstat.dat");
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray block = qCompress(f.readAll());
    // Filler of a single letter, so the load has to succeed without any particular content in
    // these bytes.
    QByteArray container(64, 'h');
    char length[4];
    // The length counts the whole block, including the 4 bytes of uncompressed size that qCompress
    // puts at its front. The conversion fixes the byte order whatever the host uses.
    qToLittleEndian<qint32>(block.size(), length);
    container += QByteArray(length, 4) + block;

    kyBdfModel reference(&m_signals);
    ASSERT_TRUE(reference.loadFile(plain));
    // The folder has to exist before writeFile opens a file in it.
    QDir().mkpath(m_dir + QStringLiteral("/model.qz"));
    // Upper-case extension, and a plain name in a folder whose name holds ".qz".
    for (const QString& name : {QStringLiteral("W1000BOstat.QZ"), QStringLiteral("model.qz/W1000BOstat.dat")}) {
        const QString path = writeFile(name, container);
        kyBdfModel packed(&m_signals);
        ASSERT_TRUE(packed.loadFile(path)) << packed.errorMessage().toStdString();
        // Both models come from the same text, so no written precision is involved and the strict
        // comparison applies.
        expectSameModel(reference, packed, true);
        // The reader must report the path that was passed in, not the name of some unpacked copy.
        EXPECT_EQ(packed.reader->fileNameAt(0), path);
    }

    // A damaged container fails the read, with the read-failure log line.
    QByteArray damaged = container;
    // Bytes 64 to 67 hold the length, lowest byte first, so byte 67 is the highest. With 0x7f
    // there the length is at least 2130706432, still positive as a signed 32-bit number.
    damaged[67] = char(0x7f); // a length beyond the end of the file
    const QString bad = writeFile(QStringLiteral("damaged.qz"), damaged);
    // Connected only after the good loads, so the log holds the lines of the damaged one alone.
    // The number put before each text is its log type, which lets one string check cover both.
    QStringList log;
    QObject::connect(&m_signals, &kyLoadingSignals::sigAddLogString,
                     [&log](const QString& text, kyLogType kind) { log << QString::number(kind) + QLatin1Char(':') + text; });
    kyBdfModel model(&m_signals);
    EXPECT_FALSE(model.loadFile(bad));
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("128:Error in the data file format:\n")));
    EXPECT_TRUE(model.nodes.isEmpty());
}

namespace {

// The grids stand out of order on purpose: file ids 10, 20, 30 and 40 become model ids 1 to 4
// whatever their place in the text. Other tests depend on the exact wording: one removes the
// PSHELL line by searching for it, and expected line numbers count these seven lines.
const char plateDeck[] =
    "GRID    30              1.      1.      0.\r\n"
    "GRID    10              0.      0.      0.\r\n"
    "GRID    20              1.      0.      0.      \r\n"
    "GRID    40              0.      1.      0.\r\n"
    "MAT1    1       7.e10           .3\r\n"
    "PSHELL  5       1       .1\r\n"
    "CQUAD4  1       5       10      20      30      40\r\n";

} // namespace

// Adds to the plate one card or more for each conversion rule and checks the entities that result,
// including which numbering each of them keeps.
TEST_F(BdfModel, ConvertsCardsIntoEntities)
{
    const QByteArray deck = QByteArray(plateDeck)
        + "MAT1    2       7.e10           .3\r\n"         // equal values: merged into material 1
        + "MAT1    1       1.e10           .3\r\n"         // a repeated id: dropped
        + "SPC1    1       123     20      THRU    35\r\n" // file ids 20 and 30: through the grid map
        + "SPC1    1       4       40\r\n"
        + "SPC1    1       0       5       THRU    7\r\n"
        + "SPOINT  5       THRU    7\r\n"
        + "SPC     1       10      12      .5\r\n"
        + "CORD1R  3       10      20      30      4       10      20      40\r\n"
        + "CORD2R  5               0.      0.      0.      0.      0.      1.\r\n"
        + "        1.      0.      0.\r\n"
        + "RBE2    7       10      123456  20      30\r\n"
        + "MPC     8       10      1       1.      20      1       -1.\r\n";
    QStringList log;
    QObject::connect(&m_signals, &kyLoadingSignals::sigAddLogString,
                     [&log](const QString& text, kyLogType kind) { log << QString::number(kind) + QLatin1Char(':') + text; });
    kyBdfModel model(&m_signals);
    // The deck lies in a folder of its own, below the current one.
    ASSERT_TRUE(QDir(m_dir).mkdir(QStringLiteral("deck")));
    ASSERT_TRUE(model.loadFile(writeFile(QStringLiteral("deck/plate.bdf"), deck))) << model.errorMessage().toStdString();

    ASSERT_EQ(model.nodes.size(), 4);
    // Ids count from 1, so 0 and one past the last node both give null.
    EXPECT_EQ(model.nodeById(0), nullptr);
    EXPECT_EQ(model.nodeById(5), nullptr);
    EXPECT_EQ(model.nodeById(3)->x, 1.0f); // file id 30, the third in id order
    EXPECT_EQ(model.nodeById(3)->y, 1.0f);
    EXPECT_EQ(model.nodeById(1)->constraints, 0);
    // The range 20 THRU 35 covers file ids 20 and 30, which are nodes 2 and 3; components 123 set
    // bits 0 to 2, giving 0x7. Component 4 on file id 40 sets bit 3 of node 4, giving 0x8.
    EXPECT_EQ(model.nodeById(2)->constraints, 0x7);
    EXPECT_EQ(model.nodeById(3)->constraints, 0x7);
    EXPECT_EQ(model.nodeById(4)->constraints, 0x8);

    ASSERT_EQ(model.materials.size(), 1);
    ASSERT_EQ(model.groups.size(), 1);
    // The shell property must still find its material after the merging and dropping of the other
    // MAT1 cards.
    EXPECT_EQ(model.groups[0]->materialId(), model.materials[0]->id);
    ASSERT_EQ(model.elements.size(), 1);
    // The third corner is file id 30, so element corners hold model ids.
    EXPECT_EQ(model.elements[0]->corners[2], 3);

    ASSERT_TRUE(model.constraints);
    // The SPC1 card with component 0 constrains scalar points rather than grids, so its range ends
    // up here and not in the nodes' bits.
    EXPECT_EQ(model.constraints->constrainedPoints, (QVector<int>{5, 6, 7}));
    EXPECT_EQ(model.constraints->firstScalarPoint, 5);
    EXPECT_EQ(model.constraints->lastScalarPoint, 7);
    ASSERT_EQ(model.constraints->spcEntries.size(), 1); // one triple, no empty second one
    // The entry keeps the file id 10, where a model id would be 1.
    EXPECT_EQ(model.constraints->spcEntries[0].node, 10);
    EXPECT_EQ(model.constraints->spcEntries[0].components, 12);
    // Exact comparison works because 0.5 has an exact binary form.
    EXPECT_EQ(model.constraints->spcEntries[0].value, 0.5f);

    // Two entities for three system ids: the CORD1R card defines 3 and 4 in one entity, and CORD2R
    // defines 5.
    ASSERT_EQ(model.coordSystems.size(), 2);
    EXPECT_EQ(model.coordSystems[0]->secondId, 4);
    // Index 5 is the third grid of the second system, file id 40, hence model id 4.
    EXPECT_EQ(model.coordSystems[0]->gridIds()[5], 4); // renumbered grid ids
    ASSERT_EQ(model.rigidElements.size(), 1);
    // Unlike the element corners, the nodes of a rigid element stay in file ids.
    EXPECT_EQ(static_cast<kyFemConnectorRBE2*>(model.rigidElements[0])->dependentNodes, (QVector<int>{20, 30}));
    ASSERT_EQ(model.mpcs.size(), 1);
    EXPECT_EQ(model.mpcs[0]->coefficients[1], -1.0f);

    EXPECT_TRUE(log.contains(QStringLiteral("2:Read 4 nodes")));
    EXPECT_TRUE(log.filter(QStringLiteral("1:Start reading ascii nodes at ")).size() == 1);
    EXPECT_TRUE(log.filter(QStringLiteral("1:Start reading ascii records at ")).size() == 1);
    // The report of the cards read lies beside the deck, not in the current
    // folder.
    EXPECT_TRUE(QFile::exists(m_dir + QStringLiteral("/deck/Recognized_BDF.log")));
    EXPECT_FALSE(QFile::exists(QStringLiteral("Recognized_BDF.log")));
}

TEST_F(BdfModel, FailedLoadsLeaveNoHalfBuiltModel)
{
    // Conversion errors name the card's file and line (line 8: after the
    // plate deck's seven lines) as reading errors do.
    struct Case { const char* extra; bool withoutGroups; const char* message; bool placed; };
    // The extra text is added after the plate deck, and placed tells whether the message ends with
    // file and line. Faults of the model as a whole, such as no groups or system id 4 defined by
    // two cards, have no single card to point at. The others echo the card with each field padded
    // to nine characters. Among them are a repeated corner, a component 7 beyond the valid 1 to 6,
    // a grid in an undefined system 3 and references to grids that do not exist.
    const Case cases[] = {
        {"CQUAD4  2       5       10      20      10      40\r\n", false,
         "CQUAD4   2        5        10       20       10       40       ", true},
        {"", true, "No groups defined in the model\n", false},
        {"SPC1    1       1237    10\r\n", false, "SPC1     1        1237     10       ", true},
        {"SPC1    1       1       15\r\n", false, "SPC1     1        1        15       ", true}, // no grid 15
        {"CORD1R  3       10      20      30      4       10      20      40\r\n"
         "CORD2R  4               0.      0.      0.      0.      0.      1.\r\n"
         "        1.      0.      0.\r\n", false, "Coordinate systems with equal indices are detected\n", false},
        {"GRID    50      3       0.      0.      0.\r\n", false, "GRID     50       3        0.       0.       0.       ",
         true},
        {"MAT1    3       7.e10\r\n", false, "MAT1     3        7.e10    ", true},
        // Rigid elements and MPCs name grids of the file, which must exist,
        // as the grids of an element must.
        {"RBE2    7       10      123     20      99\r\n", false,
         "A grid that this rigid element names does not exist:\nRBE2     7        10       123      20       99       ",
         true},
        {"RBE3    8               99      123     1.      123     10      20\r\n", false,
         "A grid that this rigid element names does not exist:\nRBE3     8                 99       123      1.       "
         "123      10       20       ",
         true},
        {"MPC     9       10      1       1.      98      1       -1.\r\n", false,
         "A grid that this multipoint constraint names does not exist:\nMPC      9        10       1        1.       "
         "98       1        -1.      ",
         true},
    };
    for (const Case& c : cases) {
        QByteArray deck(plateDeck);
        if (c.withoutGroups)
            deck.replace("PSHELL  5       1       .1\r\n", "");
        deck += c.extra;
        int starts = 0, stops = 0;
        QStringList log;
        // A new signals object for each case keeps the counts separate. It is declared after the
        // counters and the log that its lambdas refer to, so it is destroyed before them.
        kyLoadingSignals sig;
        QObject::connect(&sig, &kyLoadingSignals::sigLoadingStart, [&starts] { ++starts; });
        QObject::connect(&sig, &kyLoadingSignals::sigLoadingStop, [&stops] { ++stops; });
        QObject::connect(&sig, &kyLoadingSignals::sigAddLogString,
                         [&log](const QString& text, kyLogType kind) { log << QString::number(kind) + QLatin1Char(':') + text; });
        kyBdfModel model(&sig);
        const QString path = writeFile(QStringLiteral("bad.bdf"), deck);
        EXPECT_FALSE(model.loadFile(path)) << c.message;
        EXPECT_EQ(model.errorMessage(), QString::fromLatin1(c.message)
                                            + (c.placed ? QStringLiteral("\n(file %1, line 8)").arg(path) : QString()));
        // A refused load must still end each progress stage it began, or a listener would go on
        // showing a load in progress.
        EXPECT_EQ(starts, stops) << c.message;
        EXPECT_TRUE(model.nodes.isEmpty() && model.materials.isEmpty() && model.groups.isEmpty()
                    && model.elements.isEmpty() && model.coordSystems.isEmpty() && model.rigidElements.isEmpty()
                    && model.mpcs.isEmpty() && !model.constraints)
            << c.message;
        // Type 128 is the read-failure line, as for the missing file below. A file that reads well
        // but fails in conversion reports through errorMessage instead.
        EXPECT_TRUE(log.filter(QStringLiteral("128:")).isEmpty());
        // A refused file leaves no report of its cards.
        EXPECT_FALSE(QFile::exists(m_dir + QStringLiteral("/Recognized_BDF.log"))) << c.message;
    }

    // A file that cannot be read: the read-failure line.
    QStringList log;
    QObject::connect(&m_signals, &kyLoadingSignals::sigAddLogString,
                     [&log](const QString& text, kyLogType kind) { log << QString::number(kind) + QLatin1Char(':') + text; });
    kyBdfModel model(&m_signals);
    EXPECT_FALSE(model.loadFile(m_dir + QStringLiteral("/missing.bdf")));
    // The failure line must be the only one: no start-of-reading line may come before it.
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("128:Error in the data file format:\n")));
}

// When a model already holds a good load, a failed one must change neither its reader nor its
// entities, though errorMessage tells of the new failure. Both ways to fail are tried: in
// conversion and in reading.
TEST_F(BdfModel, AFailedReloadKeepsTheLastGoodReader)
{
    kyBdfModel model(&m_signals);
    const QString good = writeFile(QStringLiteral("good.bdf"), plateDeck);
    ASSERT_TRUE(model.loadFile(good)) << model.errorMessage().toStdString();
    QByteArray broken(plateDeck);
    broken += "CQUAD4  2       5       10      20      10      40\r\n";
    EXPECT_FALSE(model.loadFile(writeFile(QStringLiteral("broken.bdf"), broken)));
    EXPECT_TRUE(model.errorMessage().startsWith(QStringLiteral("CQUAD4"))) << model.errorMessage().toStdString();
    // Asserted first because the lines below dereference the reader.
    ASSERT_TRUE(model.reader);
    EXPECT_EQ(model.reader->fileNameAt(0), good);
    EXPECT_EQ(model.nodes.size(), 4) << "the good load's entities stay";
    EXPECT_FALSE(model.loadFile(m_dir + QStringLiteral("/missing.bdf")));
    EXPECT_EQ(model.reader->fileNameAt(0), good);
}

// Writes the records into one buffer with no counts or separators, reads them back through the
// factories and writes the new entities again. Reading must follow the order of writing, and each
// readBinary must take exactly its own bytes, or the next type code would come from the wrong
// place.
TEST_F(BdfModel, BinaryRecordsOfALoadedModelReadBack)
{
    KY_REQUIRE_TESTDATA(data);
    kyBdfModel model(&m_signals);
    ASSERT_TRUE(model.loadFile(data + QStringLiteral("/bdf/cbush_test.bdf")));
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    for (const kyFemElement* e : model.elements)
        e->writeBinary(buf);
    for (const kyFemGroup* g : model.groups)
        g->writeBinary(buf);
    for (const kyFemMaterial* m : model.materials)
        m->writeBinary(buf);
    for (const kyCoordSystem* c : model.coordSystems)
        c->writeBinary(buf);
    for (const kyFemConnector* c : model.rigidElements)
        c->writeBinary(buf);
    // Kept as the reference before reading starts; the buffer then goes back to its beginning.
    const QByteArray bytes = buf.data();
    buf.seek(0);
    // Takes the 4-byte type code that begins each record, so readBinary starts just behind it. The
    // code stays -1 if the buffer has nothing left to read.
    auto nextCode = [&buf] {
        qint32 code = -1;
        buf.read(reinterpret_cast<char*>(&code), 4);
        return code;
    };
    QBuffer again;
    again.open(QIODevice::WriteOnly);
    for (int i = 0; i < model.elements.size(); ++i) {
        // The factory picks the class from the code. The unique_ptr frees the entity on each turn,
        // and the null test stops an unknown code before readBinary is called.
        std::unique_ptr<kyFemElement> e(kyFemElement::createByType(nextCode()));
        ASSERT_TRUE(e && e->readBinary(buf));
        e->writeBinary(again);
    }
    for (int i = 0; i < model.groups.size(); ++i) {
        std::unique_ptr<kyFemGroup> g(kyFemGroup::create(nextCode()));
        ASSERT_TRUE(g && g->readBinary(buf));
        g->writeBinary(again);
    }
    for (int i = 0; i < model.materials.size(); ++i) {
        std::unique_ptr<kyFemMaterial> m(kyFemMaterial::create(nextCode()));
        ASSERT_TRUE(m && m->readBinary(buf));
        m->writeBinary(again);
    }
    for (int i = 0; i < model.coordSystems.size(); ++i) {
        std::unique_ptr<kyCoordSystem> c(kyCoordSystem::create(nextCode()));
        ASSERT_TRUE(c && c->readBinary(buf));
        c->writeBinary(again);
    }
    for (int i = 0; i < model.rigidElements.size(); ++i) {
        std::unique_ptr<kyFemConnector> c(kyFemConnector::create(nextCode()));
        ASSERT_TRUE(c && c->readBinary(buf));
        c->writeBinary(again);
    }
    // No byte may be left over; the comparison after it then shows that reading lost no part of
    // the records.
    EXPECT_TRUE(buf.atEnd());
    EXPECT_EQ(again.data(), bytes);
}

// Covers a deck without optional cards: the lists stay empty, and the constraint set is a null
// pointer rather than an empty object, so users of it must test for null.
TEST_F(BdfModel, PlainModelWithoutSystemsOrConstraintsLoads)
{
    int sets = 0;
    QObject::connect(&m_signals, &kyLoadingSignals::sigLoadingSet, [&sets](int) { ++sets; });
    kyBdfModel model(&m_signals);
    ASSERT_TRUE(model.loadFile(writeFile(QStringLiteral("plate.bdf"), plateDeck)));
    EXPECT_EQ(model.nodes.size(), 4);
    EXPECT_TRUE(model.coordSystems.isEmpty());
    EXPECT_TRUE(model.rigidElements.isEmpty() && model.mpcs.isEmpty());
    EXPECT_EQ(model.constraints, nullptr);
    EXPECT_GT(sets, 0);
    EXPECT_EQ(model.reader->fileNameAt(0), m_dir + QStringLiteral("/plate.bdf"));
    // Clearing also drops the reader, so the file name and the id maps have to be taken from it
    // before this call.
    model.clear();
    EXPECT_TRUE(model.nodes.isEmpty() && model.elements.isEmpty() && !model.reader);
}
