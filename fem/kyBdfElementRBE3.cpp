/*
 * Parses an interpolation element made of weight groups of varying length, followed by optional UM
 * pairs and an ALPHA value. No count or marker separates the groups, so parse finds each boundary
 * by testing whether a token reads as an integer. The values are collected in deques and added to
 * the field list at the end, in card order. renumberNodes then maps the reference grid, the group
 * grids and the UM grids.
 */
#include "kyBdfElementRBE3.h"

kyBdfElementRBE3::kyBdfElementRBE3()
    : kyBdfElementAbstract(QStringLiteral("RBE3"))
{
    buildFields("isis");
}

bool kyBdfElementRBE3::parse(const kyBdfTokens& tokens)
{
    const int n = tokens.size();
    buildRecordText(tokens, n);
    if (n < 8)
        return false;
    int v = 0;
    // Token 0 is the card name, so token k fills field k - 1. Token 2 is the spare and is not
    // read.
    for (int k : {1, 3}) {
        if (!parseIntField(tokens, k, k - 1))
            return false;
    }
    if (!bdfTokenIsBlank(tokens.at(4)))
        fields.at(3)->setString(tokens.at(4).trimmed().toString());
    float weight = kyBdfUndefinedFloat;
    bool error = false;
    if (!bdfTokenIsBlank(tokens.at(5))) {
        weight = parseBdfReal(tokens.at(5), &error);
        if (error)
            return false;
    }

    // Weight groups.
    int i = 6;
    bool complete = false;
    // A group ends at the first non-blank token that is not an integer. A real there is the next
    // group's weight; a word ends the groups and leaves i on it. So 1.0 123 5 6 2.0 3 7 gives two
    // groups, with grids 5 and 6, then 7.
    for (;;) {
        groups.emplace_back();
        kyBdfRbe3WeightGroup& g = groups.back();
        g.weight.setFloat(weight);
        g.components.setString(tokens.at(i).trimmed().toString());
        ++i;
        if (i == n)
            return false;
        while (i < n) {
            const QStringRef& t = tokens.at(i);
            if (bdfTokenIsBlank(t)) {
                // A blank is stored as an undefined grid, so later entries keep their card
                // positions in the field list.
                g.grids.emplace_back();
            } else if (bdfTokenToInt(t, &v)) {
                g.grids.emplace_back();
                g.grids.back().setInt(v);
            } else {
                break;
            }
            ++i;
        }
        if (i == n) {
            complete = true;
            break;
        }
        weight = parseBdfReal(tokens.at(i), &error);
        if (error)
            break;
        ++i;
        if (i == n) {
            complete = true;
            break;
        }
    }

    if (!complete) {
        if (tokens.at(i).trimmed().compare(QLatin1String("UM"), Qt::CaseInsensitive) != 0)
            return false;
        umKeyword.setString(QStringLiteral("UM"));
        int k = i + 1;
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
                umGrids.emplace_back();
                umGrids.back().setInt(v);
                umComponents.emplace_back();
                umComponents.back().setString(tokens.at(k + 1).trimmed().toString());
                k += 2;
            } else if (k + 1 < n && !bdfTokenIsBlank(tokens.at(k + 1))) {
                // With UM at token 17, three pairs take 18 to 23; 24 is blank and ALPHA at 25
                // falls in the second half of the step.
                end = k + 1;
                break;
            } else {
                k += 2;
            }
        }
        if (end >= 0) {
            if (tokens.at(end).trimmed().compare(QLatin1String("ALPHA"), Qt::CaseInsensitive) != 0)
                return false;
            alphaKeyword.setString(QStringLiteral("ALPHA"));
            if (end + 1 < n && !bdfTokenIsBlank(tokens.at(end + 1))) {
                const float a = parseBdfReal(tokens.at(end + 1), &error);
                if (error)
                    return false;
                alpha.setFloat(a);
            }
            // The token after ALPHA must exist and be the last one, even when it is blank.
            if (end + 2 != n)
                return false;
        }
    }

    // The spare field, which parse leaves unset, serves as the blank in the gaps below.
    kyBdfField* placeholder = fields.at(1);
    for (kyBdfRbe3WeightGroup& g : groups) {
        addField(&g.weight);
        addField(&g.components);
        for (kyBdfFieldInt& grid : g.grids)
            addField(&grid);
    }
    if (umKeyword.value() == QLatin1String("UM")) {
        addField(&umKeyword);
        const size_t pairs = umGrids.size();
        for (size_t k = 0; k < pairs; ++k) {
            if (k >= 3 && k % 3 == 0) {
                addField(placeholder);
                addField(placeholder);
            }
            addField(&umGrids[k]);
            addField(&umComponents[k]);
        }
        // Fill up to field 9 so that ALPHA starts a line: with four pairs the last ends in field
        // 4, which leaves 5 blanks.
        const int pad = pairs % 3 == 0 ? 1 : (pairs % 3 == 1 ? 5 : 3);
        for (int k = 0; k < pad; ++k)
            addField(placeholder);
    }
    if (alphaKeyword.value() == QLatin1String("ALPHA")) {
        addField(&alphaKeyword);
        addField(&alpha);
    }
    return true;
}

void kyBdfElementRBE3::renumberNodes(const int* map, int count)
{
    renumberField(fields.at(2), map, count, true);
    for (kyBdfRbe3WeightGroup& g : groups)
        for (kyBdfFieldInt& grid : g.grids)
            renumberField(&grid, map, count, true);
    for (kyBdfFieldInt& grid : umGrids)
        renumberField(&grid, map, count, true);
}
