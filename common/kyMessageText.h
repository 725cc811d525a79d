#pragma once
// A message that holds numbers and is both said to the user and written to
// the session log: the user reads its numbers in the form of the user's
// locale ("0,175" under German), the log keeps the C form ("0.175"), as
// every file the program writes does. The message is built once and holds
// both texts; words without numbers are the same in both.
//
//   kyMessageText(tr("Moved %1 of %2 by %3")).arg(holes, part, kyMessageText::number(shift))

#include <QString>

class kyMessageText
{
public:
    kyMessageText() = default;
    // Words without numbers (a QString converts, so every caller that says a
    // plain text goes on as before).
    kyMessageText(const QString& words) : m_shown(words), m_logged(words) {}

    // A number as a part of a message: kyShownNumber's text for the user,
    // QString::number's for the log (same format and precision).
    static kyMessageText number(double value, char format = 'g', int precision = 6);
    // The same, right-aligned in at least `width` characters.
    static kyMessageText number(double value, int width, char format, int precision);

    // The text with its placeholders %1, %2, ... filled, lowest first, by the
    // parts given: words (QString) or numbers (kyMessageText), each form by
    // the part's own form (as QString::arg with several arguments does, so a
    // part that holds "%1" is left as it is).
    template <class... Parts>
    kyMessageText arg(const Parts&... parts) const
    {
        return kyMessageText(m_shown.arg(shownOf(parts)...), m_logged.arg(loggedOf(parts)...), Both{});
    }

    kyMessageText& operator+=(const kyMessageText& more)
    {
        m_shown += more.m_shown;
        m_logged += more.m_logged;
        return *this;
    }
    friend kyMessageText operator+(kyMessageText a, const kyMessageText& b) { return a += b; }

    // What the user reads (the window, a box, standard error).
    const QString& shown() const { return m_shown; }
    // What a file or the session log keeps.
    const QString& logged() const { return m_logged; }
    bool isEmpty() const { return m_shown.isEmpty(); }

private:
    struct Both {};
    kyMessageText(const QString& shown, const QString& logged, Both) : m_shown(shown), m_logged(logged) {}
    static const QString& shownOf(const QString& words) { return words; }
    static const QString& shownOf(const kyMessageText& part) { return part.m_shown; }
    static const QString& loggedOf(const QString& words) { return words; }
    static const QString& loggedOf(const kyMessageText& part) { return part.m_logged; }

    QString m_shown;
    QString m_logged;
};
