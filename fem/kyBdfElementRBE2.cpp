/*
 * Parses a rigid element whose grid list has no fixed length and may end in a real number. parse
 * holds back the last non-blank token, reads those before it as grids, then decides what the last
 * one is. Fields are added only after the tokens have been accepted, and renumberNodes maps GN and
 * the stored grids.
 */
#include "kyBdfElementRBE2.h"

kyBdfElementRBE2::kyBdfElementRBE2()
    : kyBdfElementAbstract(QStringLiteral("RBE2"))
{
    buildFields("iis");
}

bool kyBdfElementRBE2::parse(const kyBdfTokens& tokens)
{
    const int n = tokens.size();
    buildRecordText(tokens, n);
    if (n < 4)
        return false;
    int v = 0;
    for (int k = 1; k <= 2; ++k) {
        if (!parseIntField(tokens, k, k - 1))
            return false;
    }
    if (!bdfTokenIsBlank(tokens.at(3)))
        fields.at(2)->setString(tokens.at(3).trimmed().toString());

    int e = 0;
    // Skips trailing blanks: with 5, 6 and 0.001 in tokens 4 to 6, e is 6 and the next loop reads
    // only 5 and 6.
    for (int k = n - 1; k >= 4; --k) {
        if (!bdfTokenIsBlank(tokens.at(k))) {
            e = k;
            break;
        }
    }
    for (int k = 4; k < e; ++k) {
        if (bdfTokenIsBlank(tokens.at(k)))
            continue;
        if (!bdfTokenToInt(tokens.at(k), &v))
            return false;
        gm.emplace_back();
        gm.back().setInt(v);
    }
    // The last value is a grid when it reads as an integer, else ALPHA.
    const QStringRef last = tokens.at(e).trimmed();
    if (bdfTokenToInt(last, &v)) {
        // Undefined keeps alpha out of the field list below.
        alpha.setFloat(kyBdfUndefinedFloat);
        gm.emplace_back();
        gm.back().setInt(v);
    } else {
        bool error = false;
        const float a = parseBdfReal(last, &error);
        if (error)
            return false;
        alpha.setFloat(a);
    }

    for (kyBdfFieldInt& g : gm)
        addField(&g);
    if (alpha.value() != kyBdfUndefinedFloat)
        addField(&alpha);
    return true;
}

void kyBdfElementRBE2::renumberNodes(const int* map, int count)
{
    renumberField(fields.at(1), map, count, true);
    for (kyBdfFieldInt& g : gm)
        renumberField(&g, map, count, true);
}
