#pragma once
// The parameter-list file of the batch runs of the random gap generator: a
// text of (G, alpha) values, either as "G ..." and "alpha ..." lists (every
// G with every alpha, G outermost) or as one "G alpha" pair per line, and an
// optional "numTest" line. Tokens are separated by "=", blanks, ";", tabs
// and "," (the last only where the user's locale does not write it as the
// decimal mark); each number is read as a number field reads what is typed
// (the C form, then the locale's: "0,05" under German). Lines that cannot be
// used are reported with their number, never guessed at: a number that
// either form refuses or reads ambiguously, a pair line with more or fewer
// than two numbers, a list without a number.

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

class kyGapParamList
{
public:
    // (G, alpha) in processing order.
    QVector<QPair<float, float>> pairs;
    // The "numTest" value, 0 without one.
    int numTests = 0;
    // What was left out and why ("line 3: ..."), in file order.
    QStringList problems;

    // Reads the file's bytes (up to the first NUL). Lines end at "\n" for a
    // generation and at "\n" or "\r" for a verification, where "numTest" is
    // read too.
    static kyGapParamList parse(const QByteArray& bytes, bool verification);
    // The cloud folder a verification looks for: "randGap_al=" + alpha
    // ('f', 5) + "_g=" + G ('f', 2) + "_n=" + tests / 100 ('g', 6), with
    // "00_" -> "0_", "." -> ",", ",0_" -> "_" and "0_" -> "_" in this order
    // (alpha 0.002, G 0.5, 1000 tests: "randGap_al=0,002_g=0,5_n=10").
    static QString verifyFolderName(float alpha, float amplitude, int tests);
};
