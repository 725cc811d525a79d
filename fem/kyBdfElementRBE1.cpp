/*
 * Reads a rigid element card in stages: up to six independent pairs, then a UM list of dependent
 * pairs with an optional final real. The first loop passes the position where it stopped to the
 * second stage through next. The stored values join the field list only after both stages succeed,
 * with one shared blank object filling the gaps. Renumbering then works on the stored grids
 * directly.
 */
#include "kyBdfElementRBE1.h"

kyBdfElementRBE1::kyBdfElementRBE1()
    : kyBdfElementAbstract(QStringLiteral("RBE1"))
{
    buildFields("i");
}

bool kyBdfElementRBE1::parse(const kyBdfTokens& tokens)
{
    const int n = tokens.size();
    buildRecordText(tokens, qMin(n, 9));
    if (n < 4)
        return false;
    if (!parseIntField(tokens, 1, 0))
        return false;
    int v = 0;

    // Independent pairs, three per line in fields 3 to 8.
    int i = 2, j = 0, lastPair = 0;
    int next = -1; // position after the pairs; -1 when the card is complete
    for (;;) {
        // After three pairs i is 9, the first field of line two. A value there must be UM; a blank
        // moves on to the pair at token 10.
        if (j == 3) {
            if (!bdfTokenIsBlank(tokens.at(i))) {
                next = i;
                break;
            }
            if (i + 1 == n)
                break;
            ++i;
        }
        if (!bdfTokenIsBlank(tokens.at(i))) {
            // A word in a grid position ends the pairs early and is checked as UM below.
            if (!bdfTokenToInt(tokens.at(i), &v)) {
                next = i;
                break;
            }
            gn[j].setInt(v);
            lastPair = j;
            if (i + 1 == n)
                return false;
            if (!bdfTokenIsBlank(tokens.at(i + 1)))
                cn[j].setString(tokens.at(i + 1).trimmed().toString());
        }
        int p = i + 2;
        if (p >= n)
            break;
        if (j % 3 == 2) {
            if (!bdfTokenIsBlank(tokens.at(p)))
                return false;
            if (i + 3 >= n)
                break;
            p = i + 3;
        }
        ++j;
        // The sixth pair ends at token 15 and token 16 is blank, so next becomes 17.
        if (j > 5) {
            next = p;
            break;
        }
        i = p;
    }

    if (next >= 0 && next < n) {
        if (tokens.at(next).trimmed().compare(QLatin1String("UM"), Qt::CaseInsensitive) != 0)
            return false;
        umKeyword.setString(QStringLiteral("UM"));
        int k = next + 1;
        int end = -1;
        while (k < n) {
            const QStringRef& t = tokens.at(k);
            if (!bdfTokenIsBlank(t)) {
                if (!bdfTokenToInt(t, &v)) {
                    end = k;
                    break;
                }
                if (k + 1 >= n)
                    return false;
                gm.emplace_back();
                gm.back().setInt(v);
                cm.emplace_back();
                cm.back().setString(tokens.at(k + 1).trimmed().toString());
            } else if (k + 1 < n && !bdfTokenIsBlank(tokens.at(k + 1))) {
                return false;
            }
            // Steps of two also cross a line break: with UM at token 9, tokens 16 and 17 are the
            // blank pair between lines.
            k += 2;
        }
        if (end >= 0) {
            bool error = false;
            const float a = parseBdfReal(tokens.at(end), &error);
            if (error || end + 1 != n)
                return false;
            alpha.setFloat(a);
        }
    }

    for (int k = 0; k <= lastPair; ++k) {
        if (k == 3)
            addField(&placeholder);
        addField(&gn[k]);
        addField(&cn[k]);
        if (k == 2 || k == 5)
            addField(&placeholder);
    }
    // Fill the line through field 9 so that UM starts a new one. One pair ends in field 4 and
    // needs 5 blanks, two end in field 6 and need 3, and three already got their blank in the loop
    // above.
    const int pad = lastPair % 3 == 0 ? 5 : (lastPair % 3 == 1 ? 3 : 0);
    for (int k = 0; k < pad; ++k)
        addField(&placeholder);
    if (umKeyword.value() == QLatin1String("UM")) {
        addField(&umKeyword);
        for (size_t k = 0; k < gm.size(); ++k) {
            if (k >= 3 && k % 3 == 0) {
                addField(&placeholder);
                addField(&placeholder);
            }
            addField(&gm[k]);
            addField(&cm[k]);
        }
    }
    if (alpha.value() != kyBdfUndefinedFloat)
        addField(&alpha);
    return true;
}

void kyBdfElementRBE1::renumberNodes(const int* map, int count)
{
    for (kyBdfFieldInt& g : gn)
        renumberField(&g, map, count, true);
    for (kyBdfFieldInt& g : gm)
        renumberField(&g, map, count, true);
}
