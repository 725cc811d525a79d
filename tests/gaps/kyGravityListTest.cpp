// Gravity-load lists: what each line does, and lists that are refused.

#include "gaps/kyGravityList.h"
#include "gaps/kyStgGapValue.h"

#include "common/kyPromptService.h"

#include <gtest/gtest.h>

// An accepted list from end to end, with CRLF line ends, an empty line and blanks around an entry:
// magnitude times direction gives the gravity, and the number before .bnr picks the net a matrix
// file belongs to.
TEST(GravityList, ReadsTheExampleList)
{
    // The last line has no blank before its equals sign, so it is passed over; if it counted, the
    // magnitude would be 2 instead of 9.81.
    const QByteArray text = "Value = 9.81\r\n"
                            "Direction = 0 0 -1\r\n"
                            "GravityMatrix =GravMatrWing_0.bnr\r\n"
                            "GravityMatrix =GravMatrSkin_0.bnr\r\n"
                            "  GravityMatrix =GravMatrWing_1.bnr  \r\n"
                            "\r\n"
                            "Value=2\r\n";
    kyGravityList list;
    ASSERT_EQ(list.parse(text, "/p/lists", 2), kyGravityList::Ok);
    EXPECT_EQ(list.gravity(), kyV3d(0.0f, 0.0f, -9.81f));
    ASSERT_EQ(list.netFiles.size(), 2);
    // Names come back joined to the folder given to parse, in the order of their lines within each
    // net.
    EXPECT_EQ(list.netFiles.at(0), QStringList({"/p/lists/GravMatrWing_0.bnr", "/p/lists/GravMatrSkin_0.bnr"}));
    EXPECT_EQ(list.netFiles.at(1), QStringList({"/p/lists/GravMatrWing_1.bnr"}));
}

// One list per rule: later values replace earlier ones, a direction with
// commas reads its comma pieces as 0, a key holding two keys acts as both,
// a net no line names keeps an empty list; refused lists and their codes.
TEST(GravityList, RulesAndRefusals)
{
    // One list with the outcome it must give; a refused list is expected to leave zero gravity and
    // no nets, even when some of its lines were good.
    struct Case {
        const char* what;
        QByteArray text;
        kyGravityList::Result result;
        kyV3d gravity;
        // The expected size of netFiles, which is the highest named index plus one and not the net
        // count passed to parse.
        int nets;
    };
    // In the first case the last value 2 and the last direction 0 1 0 give (0, 2, 0), and the
    // fourth number 7 is ignored. With "1, 0, -1" the pieces "1," and "0," read as 0, so 3 times
    // (0, 0, -1) gives (0, 0, -3).
    const Case cases[] = {
        {"later lines replace", "Value = 1\nDirection = 1 0 0\nValue = 2\nDirection = 0 1 0 7\n", kyGravityList::Ok,
         kyV3d(0, 2, 0), 0},
        {"commas in the direction", "Value = 3\nDirection = 1, 0, -1\n", kyGravityList::Ok, kyV3d(0, 0, -3), 0},
        {"no number reads 0", "Value = 2\nDirection = x 1 y\n", kyGravityList::Ok, kyV3d(0, 2, 0), 0},
        {"nets 0 and 2 named", "Value = 1\nDirection = 0 0 1\nGravityMatrix =A_0.bnr\nGravityMatrix =A_2.bnr\n",
         kyGravityList::Ok, kyV3d(0, 0, 1), 3},
        {"index that is no integer is net 0", "Value = 1\nDirection = 0 0 1\nGravityMatrix =Ax.bnr\n",
         kyGravityList::Ok, kyV3d(0, 0, 1), 1},
        {"a value and a matrix in one key, its value no number", "GravityMatrixValue =3.bnr\nDirection = 0 0 1\n",
         kyGravityList::ZeroGravity, kyV3d(), 0},
        {"a short direction", "Value = 1\nDirection = 0 -1\n", kyGravityList::ShortDirection, kyV3d(), 0},
        {"a matrix that is no .bnr", "Value = 1\nDirection = 0 0 1\nGravityMatrix =A_0.dat\n", kyGravityList::NotBnr,
         kyV3d(), 0},
        {"a key and value that is both", "GravityMatrixValue = 9.81\nDirection = 0 0 1\n", kyGravityList::NotBnr,
         kyV3d(), 0},
        {"no value", "Direction = 0 0 -1\n", kyGravityList::NoValue, kyV3d(), 0},
        {"direction 0 0 0", "Value = 9.81\nDirection = 0 0 0\nGravityMatrix =A_0.bnr\n", kyGravityList::ZeroGravity,
         kyV3d(), 0},
        {"no direction", "Value = 9.81\n", kyGravityList::ZeroGravity, kyV3d(), 0},
        {"magnitude 0", "Value = 0\nDirection = 0 0 -1\n", kyGravityList::ZeroGravity, kyV3d(), 0},
        {"a net beyond the nets", "Value = 1\nDirection = 0 0 1\nGravityMatrix =A_3.bnr\n", kyGravityList::NoSuchNet,
         kyV3d(), 0},
        {"a huge net index", "Value = 1\nDirection = 0 0 1\nGravityMatrix =A_2000000000.bnr\n",
         kyGravityList::NoSuchNet, kyV3d(), 0},
        {"a negative net index", "Value = 1\nDirection = 0 0 1\nGravityMatrix =A_-1.bnr\n", kyGravityList::NoSuchNet,
         kyV3d(), 0},
        {"an equals sign without a blank is no line", "Value=1\nDirection = 0 0 1\n", kyGravityList::NoValue, kyV3d(),
         0},
        // A number that is not finite is refused with its line (not read as
        // 0 as text that is no number is).
        {"nan magnitude", "Direction = 0 0 1\n\nValue = nan\n", kyGravityList::NotANumber, kyV3d(), 0},
        {"inf in the direction", "Value = 1\r\nDirection = 0 -inf 1\r\n", kyGravityList::NotANumber, kyV3d(), 0},
        {"a magnitude beyond the float range", "Value = 1e39\nDirection = 0 0 1\n", kyGravityList::NotANumber, kyV3d(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kyGravityList list;
        // Three nets are allowed, so indices 0 to 2 pass while 3, 2000000000 and -1 must give
        // NoSuchNet.
        EXPECT_EQ(list.parse(c.text, "/f", 3), c.result);
        EXPECT_EQ(list.gravity(), c.gravity);
        EXPECT_EQ(list.netFiles.size(), c.nets);
        // Only the list naming nets 0 and 2 gets here; net 1 must exist but be empty, so that
        // positions still match net indices.
        if (c.nets == 3) {
            EXPECT_TRUE(list.netFiles.at(1).isEmpty());
        }
    }
    // One object is parsed repeatedly, so a later failure must replace the line number of the
    // earlier one.
    kyGravityList list;
    EXPECT_EQ(list.parse("Direction = 0 0 1\n\nValue = nan\n", "/f", 3), kyGravityList::NotANumber);
    // Lines count from 1 and empty lines count too: the nan stands on the third line, after an
    // empty second one.
    EXPECT_EQ(list.failedLine, 3);
    EXPECT_EQ(list.parse("Value = 1\r\nDirection = 0 -inf 1\r\n", "/f", 3), kyGravityList::NotANumber);
    EXPECT_EQ(list.failedLine, 2);
    EXPECT_EQ(list.read("/no/such/list.dat", 1), kyGravityList::CannotOpen);
}

// A gap value of the stg data files: numbers, at most 10 mm in size without a
// question, larger ones only when confirmed.
TEST(StgGapValue, NumbersAndTheQuestionAboveTenMillimetres)
{
    // The prompt service is shared, so answers or transcript entries left from before would upset
    // the checks below.
    unattendedPrompts().clearAnswers();
    unattendedPrompts().clearTranscript();
    float v = 0.0f;
    EXPECT_TRUE(parseStgGapValue("10", v));
    EXPECT_EQ(v, 10.0f);
    EXPECT_TRUE(parseStgGapValue("-10", v));
    EXPECT_TRUE(parseStgGapValue("0.25", v));
    EXPECT_EQ(v, 0.25f);
    // Neither 10 nor -10 asked anything: the limit includes 10 itself and applies to the size,
    // whatever the sign.
    EXPECT_TRUE(unattendedPrompts().transcript().isEmpty());
    EXPECT_FALSE(parseStgGapValue("abc", v));
    EXPECT_FALSE(parseStgGapValue("nan", v));
    EXPECT_FALSE(parseStgGapValue("inf", v));
    // The answer has to be queued before the call, because the question is asked and answered
    // inside parseStgGapValue.
    unattendedPrompts().queueAnswer(int(kyPromptService::No));
    EXPECT_FALSE(parseStgGapValue("10.5", v));
    unattendedPrompts().queueAnswer(int(kyPromptService::Yes));
    EXPECT_TRUE(parseStgGapValue("10.5", v));
    EXPECT_EQ(v, 10.5f);
    // Exactly the two 10.5 calls asked, so abc, nan and inf were refused without a question. The
    // assertion stops the test here on a wrong count, before at(0) reads an entry.
    ASSERT_EQ(unattendedPrompts().transcript().size(), 2);
    EXPECT_TRUE(unattendedPrompts().transcript().at(0).contains(
        "There is a value 10.5\r\nIt means that gap is bigger then 10 mm. Is it correct?"));
}
