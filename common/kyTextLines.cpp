/*
 * Cuts text into lines and lines into values, in two ways. kySplitTextLines copies a whole byte
 * array into a list of lines with their tokens and file line numbers. kyTextLines walks a QString
 * it holds by reference and gives out references into it, so that string must outlive the walk and
 * stay unchanged.
 */
#include "kyTextLines.h"

QList<QByteArray> kySplitValues(const QByteArray& line)
{
    QList<QByteArray> out;
    int start = -1;
    for (int i = 0; i <= line.size(); ++i) {
        // The position past the end counts as a separator, so a value that reaches the line end is
        // stored too.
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

// A final line end opens no further line: "a\n" counts 1 line, "a\nb" 2, an empty text 0.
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


bool kyTextLines::next(QStringRef& line)
{
    const int size = m_text.size();
    if (m_at >= size)
        return false;
    const QChar* d = m_text.constData();
    int end = m_at;
    while (end < size && d[end] != QLatin1Char('\n') && d[end] != QLatin1Char('\r'))
        ++end;
    line = m_text.midRef(m_at, end - m_at);
    ++m_number;
    if (end < size && d[end] == QLatin1Char('\r') && end + 1 < size && d[end + 1] == QLatin1Char('\n'))
        ++end;
    // After a last line without a line end this is size + 1, hence the >= test at the top.
    m_at = end + 1;
    return true;
}

QVector<QStringRef> kyTextLines::tokens(const QStringRef& line)
{
    QVector<QStringRef> out;
    const int size = line.size();
    int i = 0;
    while (i < size) {
        while (i < size && (line.at(i) == QLatin1Char(' ') || line.at(i) == QLatin1Char('\t')))
            ++i;
        const int start = i;
        while (i < size && line.at(i) != QLatin1Char(' ') && line.at(i) != QLatin1Char('\t'))
            ++i;
        if (i > start)
            out.append(line.mid(start, i - start));
    }
    return out;
}
