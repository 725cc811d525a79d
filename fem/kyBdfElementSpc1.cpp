/*
 * Parses a constraint card in one of two forms, told apart by THRU in token 4: a range, stored as
 * its two ends, or a plain list of grids. Both forms fill the same deque, so renumberGrids needs
 * no case for the range. The field list grows only after the tokens have been accepted.
 */
#include "kyBdfElementSpc1.h"

kyBdfElementSpc1::kyBdfElementSpc1()
    : kyBdfElementAbstract(QStringLiteral("SPC1"))
{
    buildFields("is");
}

bool kyBdfElementSpc1::parse(const kyBdfTokens& tokens)
{
    const int n = tokens.size();
    buildRecordText(tokens, qMin(n, 9));
    if (n < 4)
        return false;
    if (!parseIntField(tokens, 1, 0))
        return false;
    int v = 0;
    if (!bdfTokenIsBlank(tokens.at(2)))
        fields.at(1)->setString(tokens.at(2).trimmed().toString());

    if (n > 4 && tokens.at(4).trimmed().compare(QLatin1String("THRU"), Qt::CaseInsensitive) == 0) {
        // Name, SID, C, G1, THRU and G2 make exactly six tokens; anything after the range rejects
        // the card.
        if (n != 6)
            return false;
        // A range needs both of its ends.
        for (int k : {3, 5}) {
            if (bdfTokenIsBlank(tokens.at(k)) || !bdfTokenToInt(tokens.at(k), &v))
                return false;
            grids.emplace_back();
            grids.back().setInt(v);
        }
        thruKeyword.setString(QStringLiteral("THRU"));
        addField(&grids[0]);
        addField(&thruKeyword);
        addField(&grids[1]);
        return true;
    }

    for (int k = 3; k < n; ++k) {
        // Blanks leave no entry, so the listed grids close up.
        if (bdfTokenIsBlank(tokens.at(k)))
            continue;
        if (!bdfTokenToInt(tokens.at(k), &v))
            return false;
        grids.emplace_back();
        grids.back().setInt(v);
    }
    for (kyBdfFieldInt& g : grids)
        addField(&g);
    return true;
}

void kyBdfElementSpc1::renumberGrids(const int* gridMap, int gridCount, const int* pointMap, int pointCount)
{
    const QString c = fields.at(1)->stringValue();
    // One component text covers the whole card, so the map is chosen once.
    const bool scalar = c.isEmpty() || c == QLatin1String("0");
    for (kyBdfFieldInt& g : grids)
        renumberField(&g, scalar ? pointMap : gridMap, scalar ? pointCount : gridCount, true);
}
