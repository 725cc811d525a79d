#include "common/kyTextLines.h"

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
