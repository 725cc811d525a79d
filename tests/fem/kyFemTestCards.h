#pragma once
// Card objects parsed from a list of tokens, for the tests of the entities
// that are filled from cards.

#include "fem/kyBdfElementAbstract.h"

#include <QStringList>

#include <memory>

template <class Card>
std::unique_ptr<Card> parsedCard(const QStringList& tokens, bool* parsed = nullptr)
{
    std::unique_ptr<Card> card(new Card);
    kyBdfTokens refs;
    for (const QString& t : tokens)
        refs.append(QStringRef(&t));
    const bool ok = card->parse(refs);
    if (parsed)
        *parsed = ok;
    return card;
}
