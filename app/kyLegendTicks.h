#pragma once
// The six numbers of the colour legend, written from top to bottom on the
// vertical colour bar: the range's upper bound at the top, its lower bound at
// the bottom, in fixed, percent, logarithmic or exponent form, written in the
// user's locale's form ("0,20" under German).

#include <QString>
#include <QVector>

struct kyLegendTick {
    QString text;
    int x = 0; // left end of the text on the legend image
    int y = 0; // base line of the text
};

class kyLegendTicks
{
public:
    static constexpr int maxDigits = 10;

    // The bounds as the range editors hold them, in the C form or the form
    // of the user's locale (kyReadTypedNumber), or in the C form as set
    // under another locale (read so also where this one would read it
    // otherwise); a text that is none of these, which the editors hold only
    // while it is typed, counts as 0; a span below 0.0001 is widened to 0.0001 above the lower
    // bound. percent: 100 v with a "%"; logarithmic: log10(v + 1), only for
    // the gap field; force fields (tangential, normal, mean, maximum force) in
    // exponent form, every other field in fixed form; digits decimals, or
    // more (up to maxDigits) where that many would show two ticks alike.
    static QVector<kyLegendTick> ticks(const QString& lowerText, const QString& upperText, bool percent,
                                       bool logarithmic, int field, int digits);
    static QVector<kyLegendTick> ticks(float lower, float upper, bool percent, bool logarithmic, int field,
                                       int digits);
};
