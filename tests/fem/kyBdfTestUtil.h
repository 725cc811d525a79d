#pragma once
// Helpers of the bulk-data tests.

#include "fem/kyBdfElementAbstract.h"

#include <QString>
#include <QStringList>

#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

// Parses a card from texts; the texts stay alive in the holder.
struct kyTokenHolder
{
    explicit kyTokenHolder(const QStringList& texts) : strings(texts)
    {
        for (const QString& s : strings)
            tokens.append(QStringRef(&s));
    }
    QStringList strings;
    kyBdfTokens tokens;
};

inline bool parseTexts(kyBdfElementAbstract& card, const QStringList& texts)
{
    kyTokenHolder h(texts);
    return card.parse(h.tokens);
}

// The texts of every field of a card, in order.
inline QStringList fieldTexts(const kyBdfElementAbstract& card)
{
    QStringList out;
    for (const kyBdfField* f : card.fields)
        out << f->toString();
    return out;
}
