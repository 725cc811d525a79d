#pragma once
// The question that both fastener-force actions ask, Calculate forces and
// the forces over a cloud of gaps: the gap the fastener forces are to close
// the gap down to. One definition, so that both take the same numbers.

#include <QString>

class QWidget;

struct kyForceTargetGap {
    static QString title();
    static QString label();
    static constexpr double value = 0.0;
    static constexpr double minimum = 0.0;
    static constexpr double maximum = 10.0;
    // Four decimals: a target of 0.0025 mm is kept, not rounded to 0.003.
    static constexpr int decimals = 4;

    // Asks over parent; the gap in mm, *ok false when the question was
    // cancelled.
    static double ask(QWidget* parent, bool* ok);
};
