/*
 * Turns a token list into one id and repeating grid, component and coefficient terms, and
 * renumbers the grids on request. parse fills three parallel deques first and extends the field
 * list only once the tokens have passed, interleaving the deques in card order. The component text
 * stored by parse decides which map renumberGrids uses for a term.
 */
#include "kyBdfElementMpc.h"

kyBdfElementMpc::kyBdfElementMpc()
    : kyBdfElementAbstract(QStringLiteral("MPC"))
{
    buildFields("i");
}

bool kyBdfElementMpc::parse(const kyBdfTokens& tokens)
{
    const int n = tokens.size();
    buildRecordText(tokens, qMin(n, 9));
    if (n < 4)
        return false;
    if (!parseIntField(tokens, 1, 0))
        return false;
    int v = 0;
    int i = 2;
    while (i < n) {
        if (bdfTokenIsBlank(tokens.at(i)) || !bdfTokenToInt(tokens.at(i), &v))
            return false;
        g.emplace_back();
        g.back().setInt(v);
        // The card may end inside a term, so c and a can be shorter than g.
        if (i + 1 == n)
            break;
        c.emplace_back();
        c.back().setString(tokens.at(i + 1).trimmed().toString());
        if (i + 2 == n)
            break;
        float value = 0.0f;
        if (!bdfTokenIsBlank(tokens.at(i + 2))) {
            bool error = false;
            value = parseBdfReal(tokens.at(i + 2), &error);
            if (error)
                return false;
        }
        a.emplace_back();
        a.back().setFloat(value);
        // The first line's coefficients are tokens 4 and 7; 7 % 8 is 7, so tokens 8 and 9 must be
        // blank and the next G is token 10.
        if ((i + 2) % 8 == 7) {
            // Field 9 of this line and field 2 of the next stay blank.
            if (i + 3 == n)
                break;
            if (!bdfTokenIsBlank(tokens.at(i + 3)))
                return false;
            if (i + 4 == n)
                break;
            if (!bdfTokenIsBlank(tokens.at(i + 4)))
                return false;
            i += 5;
        } else {
            i += 3;
        }
    }
    for (size_t k = 0; k < g.size(); ++k) {
        addField(&g[k]);
        if (k < c.size())
            addField(&c[k]);
        if (k < a.size())
            addField(&a[k]);
    }
    return true;
}

void kyBdfElementMpc::renumberGrids(const int* gridMap, int gridCount, const int* pointMap, int pointCount)
{
    for (size_t k = 0; k < g.size(); ++k) {
        // A last term that ends after its G counts as scalar.
        const QString comp = k < c.size() ? c[k].value() : QString();
        const bool scalar = comp.isEmpty() || comp == QLatin1String("0");
        renumberField(&g[k], scalar ? pointMap : gridMap, scalar ? pointCount : gridCount, true);
    }
}
