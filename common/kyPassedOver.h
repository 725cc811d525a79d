#pragma once
// What a reader passes over in a file it reads without failing (a line that
// is no line of the format, a number that names nothing): counted while the
// file is read, and said once afterwards on standard error and in the session
// log (the prompt service's warning), naming the file, with the count and the
// first few items. Only those few are kept, however many there are.

#include <QString>
#include <QStringList>

class kyPassedOver
{
public:
    // one, many: the item in the singular and in the plural, each with why
    // it was passed over ("line of one word", "lines of one word"), so that
    // the count reads "1 line of one word", "2 lines of one word".
    kyPassedOver(const QString& path, const QString& one, const QString& many);

    void add(const QString& item);
    int count() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    // Says what was passed over; nothing when nothing was.
    void report() const;
    // What report says after the file's name ("2 lines of one word passed
    // over: ..."); empty when nothing was passed over.
    QString summary() const;

private:
    static constexpr int shown = 10;
    QString m_path;
    QString m_one;
    QString m_many;
    QStringList m_first;
    int m_count = 0;
};
