/*
 * Compares message texts and keyword tables with literal strings, so a changed space or a shifted
 * table entry fails. The file error texts combine a code with a detail stored beforehand by a
 * separate call, while the code texts depend on the code alone.
 */
#include "common/kyErrorTexts.h"
#include "common/kyKeywords.h"

#include <gtest/gtest.h>

// One row: the detail is stored first, then the code is looked up and the whole text compared.
struct ErrorTextCase {
    int code;
    const char* detail;
    const char* expected;
};

TEST(ErrorTexts, FileErrorsWithAndWithoutDetail)
{
    // Codes treat the detail differently: 1 appends it, leaving a trailing space when it is empty;
    // 0, 2 and 15 ignore it; 19 and 20 give only a space and the detail; 18, 21, 28, 29 and -1
    // give an empty text.
    const ErrorTextCase cases[] = {
        {0, "a.kvr", "OK"},
        {1, "/p/a.kvr", "Cannot open file /p/a.kvr"},
        {1, "", "Cannot open file "},
        {2, "x", "No memory"},
        {10, "net.txt", "File is invalid:  net.txt"},
        {11, "f", "Cannot read fastening installed file f"},
        {15, "g", "Read error: initial gap file"},
        {17, "p", "Too long path! Change file location to more short full path p"},
        {18, "ignored", ""},
        {19, "d", " d"},
        {20, "fixlib.dat", " fixlib.dat"},
        {21, "d", ""},
        {28, "d", ""},
        {29, "d", ""},
        {-1, "d", ""},
    };
    for (const auto& c : cases) {
        // Must precede the lookup, which would otherwise use the previous row's detail.
        setErrorDetail(QString::fromLatin1(c.detail));
        EXPECT_EQ(errorText(c.code), QString::fromLatin1(c.expected)) << "code " << c.code;
    }
}

TEST(ErrorTexts, DetailStaysUntilReplaced)
{
    setErrorDetail("old.kvr");
    // Two lookups in a row show that reading a text does not clear the detail.
    EXPECT_EQ(errorText(4), "Invalid file format old.kvr");
    EXPECT_EQ(errorText(3), "File read error. Possibly corrupted old.kvr");
    setErrorDetail("new.kvr");
    EXPECT_EQ(errorText(4), "Invalid file format new.kvr");
}

TEST(ErrorTexts, CodeTexts)
{
    // This numbering is separate from errorText: 3 means wrong indices here but a read error
    // there. Codes without a text, including 0, the gaps at 4 and 126, and negatives, get a
    // fallback sentence instead of an empty string.
    const std::pair<int, const char*> cases[] = {
        {1, "Cannot open file"},
        {3, "File format: wrong indices"},
        {100, "Nastran couldn't be started "},
        {104, "Cannot  read Nastran results"},
        {106, "Inverse matrix error "},
        {108, "Flexibility matrix not positive defined"},
        {110, "Cannot  rename file"},
        {133, "Auto arrange is interrupted by user"},
        {156, "Error with cloud of gaps: check folder and files"},
        {0, "Error message is not implemented yet"},
        {4, "Error message is not implemented yet"},
        {126, "Error message is not implemented yet"},
        {157, "Error message is not implemented yet"},
        {-5, "Error message is not implemented yet"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorCodeText(c.first), QString::fromLatin1(c.second)) << "code " << c.first;
}

TEST(ErrorTexts, ReaderResults)
{
    // Compares characters; EXPECT_EQ on C strings would compare addresses.
    EXPECT_STREQ(readerResultTexts[0], "OK");
    EXPECT_STREQ(readerResultTexts[3], "Format error");
    EXPECT_STREQ(readerResultTexts[7], "Node doesn't exist");
}

TEST(Keywords, TablesAndTheirPositions)
{
    EXPECT_EQ(monitorPointTypeName(0), "MP_NODE");
    EXPECT_EQ(monitorPointTypeName(5), "MP_BEAM");
    EXPECT_EQ(bdfFlagWords[0], "");
    EXPECT_EQ(bdfFlagWords[2], "YES");
    EXPECT_EQ(bdfFlagWords[4], "THRU");
    EXPECT_EQ(bdfCardNames[11], "MAT8");
    EXPECT_EQ(bdfCardNames[16], "CQUAD8");
    EXPECT_EQ(bdfCardNames[29], "CORD2R");
    // The constants serve as indexes into the card names, so reordering the table without updating
    // them fails here.
    EXPECT_EQ(bdfCardNames[kyBDF_FIRST_POINT], "GRID");
    EXPECT_EQ(bdfCardNames[kyBDF_LAST_PROPERTY], "PBUSH");
    EXPECT_EQ(bdfCardNames[kyBDF_LAST_ELEMENT], "CPENTA");
    EXPECT_EQ(scriptArgumentSeparator, ", ");
    EXPECT_EQ(calcStyleSheets[1], "background-color: rgb(181, 230, 29);");
}
