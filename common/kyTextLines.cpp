#include "kyTextLines.h"

QList<QByteArray> kySplitValues(const QByteArray& line)
{
    QList<QByteArray> out;
    int start = -1;
    for (int i = 0; i <= line.size(); ++i) {
        const bool sep = i == line.size() || line.at(i) == ' ' || line.at(i) == '\t';
        if (sep) {
            if (start >= 0)
                out.append(line.mid(start, i - start));
            start = -1;
        } else if (start < 0) {
            start = i;
        }
    }
    return out;
}

QVector<kyTextLine> kySplitTextLines(const QByteArray& text, int* lineCount)
{
    QVector<kyTextLine> lines;
    int number = 1;
    int start = 0;
    const int n = text.size();
    for (int i = 0; i <= n; ++i) {
        const bool end = i == n || text.at(i) == '\n' || text.at(i) == '\r';
        if (!end)
            continue;
        if (i > start) {
            kyTextLine l;
            l.text = text.mid(start, i - start);
            l.tokens = kySplitValues(l.text);
            l.fileLine = number;
            lines.append(l);
        }
        if (i < n && !(text.at(i) == '\r' && i + 1 < n && text.at(i + 1) == '\n'))
            ++number;
        start = i + 1;
    }
    *lineCount = n == 0 ? 0 : (text.endsWith('\n') || text.endsWith('\r')) ? number - 1 : number;
    return lines;
}
