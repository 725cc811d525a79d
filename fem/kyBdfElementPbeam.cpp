#include "kyBdfElementPbeam.h"

namespace {

// Tokens of line `line` (from 1) of a record: tokens 8 (line - 1) + 1 on.
int lineStart(int line)
{
    return 8 * (line - 1) + 1;
}

// The stress-output word that opens a station line, -1 when the line is no
// station: 0 NO, 1 YES, 2 YESA.
int stationWord(const kyBdfTokens& tokens, int line)
{
    const int k = lineStart(line);
    if (k >= tokens.size())
        return -1;
    const QStringRef word = tokens.at(k).trimmed();
    if (word.compare(QLatin1String("NO"), Qt::CaseInsensitive) == 0)
        return 0;
    if (word.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0)
        return 1;
    if (word.compare(QLatin1String("YESA"), Qt::CaseInsensitive) == 0)
        return 2;
    return -1;
}

void appendLine(kyBdfTokens& out, const kyBdfTokens& tokens, int line)
{
    const int k = lineStart(line);
    for (int i = 0; i < 8; ++i)
        out.append(k + i < tokens.size() ? tokens.at(k + i) : QStringRef());
}

} // namespace

bool kyBdfElementPbeam::parse(const kyBdfTokens& tokens)
{
    skippedStations = 0;
    const int n = tokens.size();
    const int lines = n > 1 ? (n - 2) / 8 + 1 : 0;
    // Station lines from line 3 on: SO, X/XB and the section; after "YES"
    // the stress-point line of that station follows.
    int last = -1, lastPoints = -1, stations = 0;
    int line = 3;
    while (line <= lines) {
        const int word = stationWord(tokens, line);
        if (word < 0)
            break;
        ++stations;
        last = line;
        lastPoints = -1;
        ++line;
        if (word == 1 && line <= lines && stationWord(tokens, line) < 0) {
            lastPoints = line;
            ++line;
        }
    }
    if (stations == 0)
        return kyBdfElementAbstract::parse(tokens);
    // Lines 1 and 2 (end A), the last station and its points, then the lines
    // after the stations in their order.
    kyBdfTokens kept;
    kept.reserve(8 * (lines - line + 5) + 1);
    kept.append(tokens.at(0));
    appendLine(kept, tokens, 1);
    appendLine(kept, tokens, 2);
    appendLine(kept, tokens, last);
    if (lastPoints > 0)
        appendLine(kept, tokens, lastPoints);
    else
        appendLine(kept, kyBdfTokens(), 1);
    for (int l = line; l <= lines; ++l)
        appendLine(kept, tokens, l);
    while (kept.size() > 1 && kept.last().isEmpty())
        kept.removeLast();
    skippedStations = stations - 1;
    return kyBdfElementAbstract::parse(kept);
}
