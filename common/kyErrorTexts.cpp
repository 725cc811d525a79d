/*
 * Turns numeric codes into message texts through three separate numberings: errorText,
 * errorCodeText and readerResultTexts. The same number can differ between them: 2 is "No memory"
 * in errorText but "File format error" in errorCodeText. Only errorText adds the shared
 * errorDetail, so setErrorDetail has to run before it.
 */
#include "kyErrorTexts.h"

// Stays in place until it is set again, as errorText does not clear it; a later code with its mask
// bit set shows the same detail.
QString errorDetail;

namespace {

// Indexed directly by code, so the order here must match both the codes and the bits of
// detailMask. A longer table also needs the limit in errorText raised.
const QString errorTexts[29] = {
    QStringLiteral("OK"),
    QStringLiteral("Cannot open file"),
    QStringLiteral("No memory"),
    QStringLiteral("File read error. Possibly corrupted"),
    QStringLiteral("Invalid file format"),
    QStringLiteral("Compression is not supported"),
    QStringLiteral("Supported only 24 bpp bitmaps"),
    QStringLiteral("Cannot create DirectX object"),
    QStringLiteral("Cannot create DirectX texture"),
    QStringLiteral("Junction map file has a wrong format"),
    QStringLiteral("File is invalid: "),
    QStringLiteral("Cannot read fastening installed file"),
    QStringLiteral("Cannot create file"),
    QStringLiteral("Cannot read fastening library file"),
    QStringLiteral("Cannot write fastening library file"),
    QStringLiteral("Read error: initial gap file"),
    QStringLiteral("Error loading DLL file"),
    QStringLiteral("Too long path! Change file location to more short full path"),
    // 18 to 28 have no text of their own.
};

// Bit n set: errorText(n) appends the detail.
constexpr unsigned detailMask = 0x1b7e7a;

} // namespace

// Plain array access checks nothing, so a user has to keep the index within 0 to 7.
const char* const readerResultTexts[8] = {
    "OK",
    "Cannot open file",
    "No memory",
    "Format error",
    "Corrupted file",
    "Number of files is not enough",
    "File doesn't exist",
    "Node doesn't exist",
};

void setErrorDetail(QString detail)
{
    errorDetail = detail;
}

QString errorText(int code)
{
    // The cast lets one comparison reject both ends: -1 becomes a huge unsigned value and gives a
    // null string, as 29 does. It also keeps the shift below in range.
    const unsigned c = static_cast<unsigned>(code);
    if (c > 28)
        return QString();
    // The bits set are 1, 3 to 6, 9 to 14, 16, 17, 19 and 20. Code 1 with the detail "a.txt" gives
    // "Cannot open file a.txt"; 19 and 20 have no text, so they give a space and the detail.
    if (detailMask & (1u << c))
        return errorTexts[c] + " " + errorDetail;
    return errorTexts[c];
}

QString errorCodeText(int code)
{
    switch (code) {
    case 1: return QStringLiteral("Cannot open file");
    case 2: return QStringLiteral("File format error");
    case 3: return QStringLiteral("File format: wrong indices");
    case 100: return QStringLiteral("Nastran couldn't be started ");
    case 101: return QStringLiteral("Path to Nastran file isn't set");
    case 102: return QStringLiteral("nastran.exe is not present in filename ");
    case 103: return QStringLiteral("Nastran returns general error");
    case 104: return QStringLiteral("Cannot  read Nastran results");
    case 105: return QStringLiteral("Nastran error with fixed part");
    case 106: return QStringLiteral("Inverse matrix error ");
    case 107: return QStringLiteral("Model has ill-conditioned matrix");
    case 108: return QStringLiteral("Flexibility matrix not positive defined");
    case 109: return QStringLiteral("Flexibility matrix partly calculated");
    case 110: return QStringLiteral("Cannot  rename file");
    case 124: return QStringLiteral("Cannot  find normals for calcNet");
    case 125: return QStringLiteral("Junction area is not found");
    case 127: return QStringLiteral("Cannot  find displacement for plane");
    case 130: return QStringLiteral("Current gap is less then required");
    case 131: return QStringLiteral("Too less empty free positions with apropriate size");
    case 132: return QStringLiteral("Required gap is unreachable with provided parameters");
    case 133: return QStringLiteral("Auto arrange is interrupted by user");
    case 153: return QStringLiteral("The method works only for 2 parts");
    case 154: return QStringLiteral("Does not work with fixed parts");
    case 155: return QStringLiteral("Not enough default fasteners");
    case 156: return QStringLiteral("Error with cloud of gaps: check folder and files");
    // Codes without a case, 0 among them, end here, so the result is never empty.
    default: return QStringLiteral("Error message is not implemented yet");
    }
}
