#include "kyBdfTestUtil.h"
#include "kyTestEnv.h"

#include "common/kyLoadingSignals.h"
#include "fem/kyBdfModel.h"
#include "fem/kyBdfNode.h"
#include "fem/kyBdfReader.h"

#include <QMap>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

struct Deck
{
    const char* file;
    // 0 when the deck reads to its end, else the line whose record ends the read.
    int failLine;
    // Cards created per name, as counted in the file (up to the failing record).
    QMap<QString, int> counts;
    // Free-field records of known cards, skipped.
    int freeField = 0;
};

// Decks whose elements name property cards the model does not read (PCOMP,
// PBARL, PBEAML): the model refuses them with the element card and its place.
const char* const kOtherProperties[] = {"cqra00366.bdf", "d173.bdf", "iSat/iSat_launch_100Hz.dat",
                                        "static_solid_shell_bar/static_solid_shell_bar.bdf", "quirks/aerobeam.bdf"};

// Counted in each file by hand and with a small script: records whose name
// field names a card the reader knows, small or large field.
const Deck kDecks[] = {
    {"W1000BOstat.dat", 0,
     {{"CBAR", 12}, {"CORD2R", 4}, {"CQUAD4", 5641}, {"CTRIA3", 99}, {"GRID", 6375}, {"MAT1", 3}, {"PBAR", 1},
      {"PSHELL", 14}, {"RBE2", 11}, {"RBE3", 4}, {"SPC1", 2}}},
    {"a101x.dat", 0,
     {{"CORD2C", 1}, {"CQUAD4", 42}, {"CTRIA3", 1}, {"GRID", 59}, {"MAT1", 1}, {"PSHELL", 1}, {"RBE3", 2},
      {"SPC1", 2}}},
    {"cbush_test.bdf", 0,
     {{"CBUSH", 1}, {"CHEXA", 128}, {"CORD2R", 3}, {"GRID", 252}, {"MAT1", 1}, {"PBUSH", 1}, {"PSOLID", 1},
      {"RBE3", 2}, {"SPC", 75}}},
    // Tabs inside fixed fields (a PSHELL "1\t1.0") are expanded to the next
    // multiple of 8 columns: the whole deck reads.
    {"cqra00366.bdf", 0,
     {{"CBAR", 6}, {"CBEAM", 3}, {"CHEXA", 7}, {"CORD2C", 1}, {"CORD2R", 1}, {"CORD2S", 1}, {"CPENTA", 6},
      {"CQUAD4", 7}, {"CQUAD8", 2}, {"CROD", 2}, {"CTETRA", 12}, {"CTRIA3", 6}, {"CTRIA6", 3}, {"GRID", 373},
      {"MAT1", 2}, {"MAT8", 1}, {"PBAR", 2}, {"PBEAM", 2}, {"PROD", 1}, {"PSHELL", 13}, {"PSOLID", 8}, {"RBE1", 1},
      {"RBE2", 1}, {"RBE3", 2}, {"SPC", 13}, {"SPC1", 102}, {"SPOINT", 7}}},
    // Free-field (comma) records only: skipped, and counted as such.
    {"cquad4.bdf", 0, {}, 8},
    {"d10011a.inp", 0, {{"CBAR", 15}, {"GRID", 21}, {"MAT1", 1}, {"MPC", 10}, {"PBAR", 2}, {"SPOINT", 1}}},
    {"d173.bdf", 0,
     {{"CBAR", 4}, {"CQUAD4", 100}, {"CROD", 360}, {"CTRIA3", 16}, {"GRID", 172}, {"MAT1", 2}, {"MAT8", 1},
      {"MPC", 27}, {"PBAR", 1}, {"PROD", 32}, {"PSHELL", 1}, {"SPC1", 10}}},
    {"iSat/iSat_launch_100Hz.dat", 0,
     {{"CBAR", 827}, {"CBUSH", 104}, {"CHEXA", 25}, {"CORD2R", 75}, {"CQUAD4", 4580}, {"CTRIA3", 32},
      {"GRID", 5379}, {"MAT1", 14}, {"MAT8", 8}, {"MPC", 4}, {"PBAR", 1}, {"PBUSH", 2}, {"PSHELL", 8},
      {"PSOLID", 4}, {"RBE2", 43}, {"SPC", 4}, {"SPOINT", 4}}},
    {"rbe3.bdf", 0,
     {{"CORD2C", 1}, {"CORD2S", 1}, {"CQUAD4", 1600}, {"GRID", 1633}, {"MAT1", 1}, {"PSHELL", 1}, {"RBE3", 1},
      {"SPC1", 32}}},
    // Lower-case card names and "thru", and an INCLUDE of a file in the
    // deck's folder.
    {"static_solid_shell_bar/static_solid_shell_bar.bdf", 0,
     {{"CBAR", 1}, {"CBEAM", 1}, {"CHEXA", 1}, {"CORD2C", 2}, {"CORD2R", 3}, {"CORD2S", 2}, {"CPENTA", 2},
      {"CQUAD4", 4}, {"CROD", 2}, {"CTETRA", 2}, {"CTRIA3", 8}, {"GRID", 25}, {"MAT1", 1}, {"PBAR", 1},
      {"PBEAM", 1}, {"PROD", 1}, {"PSHELL", 1}, {"PSOLID", 1}, {"SPC1", 2}}},
    // A blank inside a real ("20.0 E+7").
    {"t01291a.inp", 172, {{"CORD2C", 1}, {"CORD2R", 2}, {"CQUAD4", 64}, {"GRID", 82}, {"MAT8", 1}}},
    {"wingbox_stitched_together-000.bdf", 0,
     {{"CBUSH", 193}, {"CORD2C", 1}, {"CORD2S", 1}, {"CQUAD4", 2464}, {"GRID", 2675}, {"MAT1", 2}, {"PBUSH", 2},
      {"PSHELL", 3}, {"RBE2", 1}, {"SPC1", 1}}},
    // Decks that other tools write (counts by an independent reader where it
    // reads them, else by the card names after BEGIN BULK). Executive and
    // case control before BEGIN BULK, a comment inside a PBAR's lines:
    {"quirks/aerobeam.bdf", 0,
     {{"CBAR", 4}, {"CBEAM", 3}, {"CORD2R", 6}, {"GRID", 14}, {"MAT1", 3}, {"PBAR", 1}, {"SPC1", 4}}},
    // PBEAM with intermediate stations, mixed small and large fields:
    {"quirks/api3.bdf", 0,
     {{"CBAR", 2}, {"CBEAM", 2}, {"CHEXA", 3}, {"CPENTA", 4}, {"CQUAD4", 2}, {"CQUAD8", 4}, {"CTRIA3", 2},
      {"CTRIA6", 4}, {"GRID", 144}, {"MAT1", 1}, {"PBAR", 2}, {"PBEAM", 2}, {"PSHELL", 6}, {"PSOLID", 2},
      {"SPC1", 35}}},
    // PSOLID text fields:
    {"quirks/contact.bdf", 0,
     {{"CQUAD4", 414}, {"CTETRA", 1137}, {"GRID", 789}, {"MAT1", 1}, {"PSHELL", 1}, {"PSOLID", 1}, {"SPC", 108}}},
    {"quirks/rs321h.bdf", 0,
     {{"CHEXA", 24}, {"CQUAD8", 24}, {"GRID", 323}, {"MAT1", 1}, {"PSHELL", 1}, {"PSOLID", 1}, {"SPC", 42}}},
    // Tabs inside fixed fields:
    {"quirks/sbuckl2a.bdf", 0,
     {{"CORD2S", 2}, {"CQUAD4", 15}, {"CTRIA3", 1}, {"GRID", 34}, {"MAT1", 1}, {"PSHELL", 1}, {"SPC1", 1}}},
};

bool hasAny(const QMap<QString, int>& counts, const char* prefix)
{
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it.key().startsWith(QLatin1String(prefix)) && it.value() > 0)
            return true;
    return false;
}

} // namespace

TEST(BdfRealDecks, RecognisedCardCounts)
{
    KY_REQUIRE_TESTDATA(data);
    for (const Deck& deck : kDecks) {
        const QString path = data + "/bdf/" + deck.file;
        kyBdfReader r;
        const bool ok = r.readFiles(path, nullptr);
        EXPECT_EQ(ok, deck.failLine == 0) << deck.file << ": " << r.errorMessage.toStdString();
        if (!ok) {
            EXPECT_TRUE(r.errorMessage.endsWith(QStringLiteral(", line %1)").arg(deck.failLine)))
                << deck.file << ": " << r.errorMessage.toStdString();
        }
        QMap<QString, int> counts;
        for (const kyBdfElementAbstract* c : r.cards)
            ++counts[c->cardName];
        EXPECT_EQ(counts, deck.counts) << deck.file;
        EXPECT_EQ(r.freeFieldCount, deck.freeField) << deck.file;
        if (ok) {
            r.postProcess();
            EXPECT_EQ(r.cardLists[kySPEC_GRID].size(), deck.counts.value("GRID")) << deck.file;
        }
    }
}

TEST(BdfRealDecks, GridsInLocalSystemsMoveToTheBasicSystem)
{
    KY_REQUIRE_TESTDATA(data);
    kyBdfReader r;
    ASSERT_TRUE(r.readFiles(data + "/bdf/iSat/iSat_launch_100Hz.dat", nullptr)) << r.errorMessage.toStdString();
    EXPECT_EQ(r.fileNames.size(), 3);
    int local = 0;
    for (const kyBdfElementAbstract* g : r.cards)
        if (g->cardName == "GRID" && g->field(1)->intValue() != 0 && g->field(1)->intValue() != kyBdfUndefinedInt)
            ++local;
    EXPECT_GT(local, 0) << "the deck has grids in local systems";
    r.postProcess();
    int left = 0;
    for (const kyBdfElementAbstract* g : r.cardLists[kySPEC_GRID])
        if (g->field(1)->intValue() != 0 && g->field(1)->intValue() != kyBdfUndefinedInt)
            ++left;
    EXPECT_EQ(left, 0);
    // Node k is the k-th grid.
    for (int k = 0; k < r.cardLists[kySPEC_GRID].size(); ++k)
        ASSERT_EQ(r.cardLists[kySPEC_GRID][k]->id(), k + 1);
}

TEST(BdfRealDecks, ModelLoadsEveryDeckWithGridsMaterialsAndProperties)
{
    KY_REQUIRE_TESTDATA(data);
    int loaded = 0;
    for (const Deck& deck : kDecks) {
        if (deck.failLine != 0 || !deck.counts.value("GRID") || !hasAny(deck.counts, "MAT")
            || !hasAny(deck.counts, "P"))
            continue;
        kyLoadingSignals sig;
        kyBdfModel model(&sig);
        const bool ok = model.loadFile(data + "/bdf/" + deck.file);
        const bool other = std::find_if(std::begin(kOtherProperties), std::end(kOtherProperties), [&](const char* f) {
                               return qstrcmp(f, deck.file) == 0;
                           }) != std::end(kOtherProperties);
        if (other) {
            EXPECT_FALSE(ok) << deck.file;
            EXPECT_TRUE(model.errorMessage().startsWith("The property that this element names is not in the model"))
                << deck.file << ": " << model.errorMessage().toStdString();
            EXPECT_TRUE(model.errorMessage().contains(", line ")) << model.errorMessage().toStdString();
            continue;
        }
        EXPECT_TRUE(ok) << deck.file << ": " << model.errorMessage().toStdString();
        EXPECT_EQ(model.nodes.size(), deck.counts.value("GRID")) << deck.file;
        ++loaded;
    }
    EXPECT_EQ(loaded, 10);
}
