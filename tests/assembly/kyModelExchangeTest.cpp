// The names the model exports and merges derive from the file chosen, and
// the lines a bulk-data merge copies.

#include "assembly/kyModelExchange.h"
#include "assembly/kyNetScene.h"
#include "kyTestEnv.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

struct NameCase {
    const char* chosen;
    const char* contact;   // constraint merge output
    const char* force;     // force merge output
    const char* stem;      // the net export's stem
};

} // namespace

// Every derived name changes the file name only: dots of folders are no
// suffix, any suffix (or none) is replaced, and the result is never the input.
TEST(ModelExchangeNames, MergeOutputsAndStems)
{
    const NameCase cases[] = {
        {"D:/m/wing.BDF", "D:/m/wing_contact.bdf", "D:/m/wing_contForce.bdf", "D:/m/wing"},
        {"/p/model.nas", "/p/model_contact.bdf", "/p/model_contForce.bdf", "/p/model"},
        {"x.BDF", "x_contact.bdf", "x_contForce.bdf", "x"},
        {"/a.v2/b.c/model", "/a.v2/b.c/model_contact.bdf", "/a.v2/b.c/model_contForce.bdf", "/a.v2/b.c/model"},
        {"/my dir/wing part.bdf", "/my dir/wing part_contact.bdf", "/my dir/wing part_contForce.bdf",
         "/my dir/wing part"},
        {"/m/a.bdf.bdf", "/m/a.bdf_contact.bdf", "/m/a.bdf_contForce.bdf", "/m/a.bdf"},
        {"/m/.bdf", "/m/_contact.bdf", "/m/_contForce.bdf", "/m/"},
        {"/m/wing_contact.bdf", "/m/wing_contact_contact.bdf", "/m/wing_contact_contForce.bdf",
         "/m/wing_contact"},
        {"/m/net.net", "/m/net_contact.bdf", "/m/net_contForce.bdf", "/m/net"},
    };
    for (const NameCase& c : cases) {
        const QString in = QString::fromUtf8(c.chosen);
        const QString contact = kyModelExchange::mergeOutputName(in, kyModelExchange::ContactConstraints);
        const QString force = kyModelExchange::mergeOutputName(in, kyModelExchange::ContactForces);
        EXPECT_EQ(contact, QString::fromUtf8(c.contact)) << c.chosen;
        EXPECT_EQ(force, QString::fromUtf8(c.force)) << c.chosen;
        EXPECT_EQ(kyModelExchange::withoutSuffix(in), QString::fromUtf8(c.stem)) << c.chosen;
        EXPECT_NE(contact, in);
        EXPECT_NE(force, in);
    }
}

// The contact export appends ".jac" unless the name has that suffix in any
// case; its set-id companion replaces the suffix and is never the ".jac" file.
TEST(ModelExchangeNames, ContactZoneAndSetIdNames)
{
    const char* cases[][3] = {
        {"/d/zone", "/d/zone.jac", "/d/zone.ntc"},
        {"/d/zone.JAC", "/d/zone.JAC", "/d/zone.ntc"},
        {"/d/zonejac", "/d/zonejac.jac", "/d/zonejac.ntc"},
        {"/d.v2/zone", "/d.v2/zone.jac", "/d.v2/zone.ntc"},
        {"/d/my zone.txt", "/d/my zone.txt.jac", "/d/my zone.txt.ntc"},
        {"zone.jac", "zone.jac", "zone.ntc"},
    };
    for (const auto& c : cases) {
        const QString jac = kyModelExchange::contactZoneName(QString::fromUtf8(c[0]));
        EXPECT_EQ(jac, QString::fromUtf8(c[1])) << c[0];
        EXPECT_EQ(kyNetScene::contactSetIdFileName(jac), QString::fromUtf8(c[2])) << c[0];
    }
}

// A link in place of the output leads to the input: the same file.
TEST(ModelExchangeNames, SameFileSeesThroughLinks)
{
    const QString dir = kytest::freshDir("exchange-same");
    ASSERT_TRUE(kytest::writeBytes(dir + "/a.bdf", "GRID\n"));
    ASSERT_TRUE(QFile::link(dir + "/a.bdf", dir + "/a_contact.bdf"));
    EXPECT_TRUE(kyModelExchange::sameFile(dir + "/a_contact.bdf", dir + "/a.bdf"));
    EXPECT_TRUE(kyModelExchange::sameFile(dir + "/./a.bdf", dir + "/a.bdf"));
    EXPECT_FALSE(kyModelExchange::sameFile(dir + "/b.bdf", dir + "/a.bdf"));
    EXPECT_FALSE(kyModelExchange::sameFile(QString(), QString()));
}

// The constraint merge stops before the first MPCADD or ENDDATA line, the
// force merge before the first ENDDATA line; empty lines go, CR LF ends
// every line, and a zero byte ends the text.
TEST(ModelExchangeCopy, LinesUpToTheStopCard)
{
    const QByteArray four = "GRID    1\nMPCADD  3\nGRID    2\nENDDATA\n";
    EXPECT_EQ(kyModelExchange::copiedBulkData(four, kyModelExchange::ContactConstraints), QByteArray("GRID    1\r\n"));
    EXPECT_EQ(kyModelExchange::copiedBulkData(four, kyModelExchange::ContactForces),
              QByteArray("GRID    1\r\nMPCADD  3\r\nGRID    2\r\n"));
    const QByteArray mixed = QByteArray("\r\n\r\nGRID 1\r\r\n$ c\nGRID 2\0ENDDATA\nGRID 3\n", 39);
    EXPECT_EQ(kyModelExchange::copiedBulkData(mixed, kyModelExchange::ContactForces),
              QByteArray("GRID 1\r\n$ c\r\nGRID 2\r\n"));
    // Exact letters: "enddata" is no stop card; without one every line is copied.
    EXPECT_EQ(kyModelExchange::copiedBulkData("a\nenddata\nb", kyModelExchange::ContactConstraints),
              QByteArray("a\r\nenddata\r\nb\r\n"));
    EXPECT_EQ(kyModelExchange::copiedBulkData(QByteArray(), kyModelExchange::ContactForces), QByteArray());
}
