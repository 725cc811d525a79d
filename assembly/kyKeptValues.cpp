/*
 * Decides whether names and term values would come back unchanged after a save and a reopen, and
 * words the reason when they would not. The helpers and the checks share one convention: an empty
 * text means no objection, so each check goes on only while the text is empty and the first
 * objection becomes the message. termValuesProblem builds on the name checks and then applies the
 * rules for the term's class. fixtureNameToken goes the other way and makes an unfit name fit.
 * Nothing is stored or changed here; the caller has to act on the answer.
 */
#include "kyKeptValues.h"

#include "kyClampTerm.h"
#include "kyDrillTerm.h"
#include "kyFixtureTerm.h"
#include "kyHoleTerm.h"
#include "kyProbeTerm.h"

#include "common/kyNumberText.h"

#include <algorithm>
#include <cmath>

namespace kyKeptValues {

namespace {

constexpr int longestFixtureName = 30;

// A value as a message shows it: the C form, as statements write it, with
// the digits that tell it apart.
QString number(float v)
{
    return kyShortestFloatText(v);
}

QString vectorWords(const kyV3d& v)
{
    return QStringLiteral("(%1, %2, %3)").arg(number(v.x), number(v.y), number(v.z));
}

// The first character the Latin-1 files cannot hold, as words; empty when
// there is none.
QString beyondLatin1(const QString& name)
{
    // Latin-1 ends at 0xff. A euro sign, 0x20ac, is reported as U+20ac, padded to at least four
    // hex digits.
    for (const QChar c : name)
        if (c.unicode() > 0xff)
            return QStringLiteral("the character \"%1\" (U+%2) is not in the Latin-1 set the project's files are "
                                  "written in")
                .arg(c)
                .arg(c.unicode(), 4, 16, QLatin1Char('0'));
    return QString();
}

// What a one-token name cannot hold, as words; empty when it holds none.
QString tokenBreaker(const QString& name)
{
    // Names the first breaking character only, so "a b,c" is reported for its blank and not for
    // its comma.
    for (const QChar c : name) {
        switch (c.unicode()) {
        case ' ': return QStringLiteral("it holds a blank");
        case '\t': return QStringLiteral("it holds a tab");
        case '\r':
        case '\n': return QStringLiteral("it holds a line break");
        case ',': return QStringLiteral("it holds a comma");
        case '=': return QStringLiteral("it holds an equals sign");
        case 0: return QStringLiteral("it holds a NUL character");
        default: break;
        }
    }
    return QString();
}

bool breaksToken(QChar c)
{
    // Must cover the characters tokenBreaker refuses and those beyondLatin1 refuses. One left out
    // here would pass through fixtureNameToken into a file and split the name there.
    const ushort u = c.unicode();
    return u == ' ' || u == '\t' || u == '\r' || u == '\n' || u == ',' || u == '=' || u == 0 || u > 0xff;
}

QString kindWord(int type)
{
    switch (type) {
    case kyTERM_RIVET: return QStringLiteral("rivet");
    case kyTERM_FASTENER: return QStringLiteral("fastener");
    case kyTERM_CLAMP: return QStringLiteral("clamp");
    case kyTERM_PROBE: return QStringLiteral("probe");
    case kyTERM_DRILL: return QStringLiteral("drill");
    case kyTERM_HOLE: return QStringLiteral("hole");
    case kyTERM_BLACKFIX: return QStringLiteral("black-fix fastener");
    default: return QStringLiteral("term");
    }
}

// A name shown in a message: line breaks and tabs written as \n, \r, \t.
QString shownName(const QString& name)
{
    // A name far beyond what any file keeps (a hand-made file) is shown by
    // its beginning.
    QString out = name.size() > 60 ? name.left(40) + QStringLiteral("...") : name;
    // Done after the shortening, so a line break written as two characters is never cut in half. A
    // name of 60 characters is shown whole, one of 61 as its first 40 and dots.
    out.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    out.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    out.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    return out;
}

// Whether a force vector and its forceN agree: forceN within a few units of
// rounding of what the vector gives along the normal (what a reopen gives),
// on the scale of the force itself.
bool forcesAgree(const kyFixtureTerm& f)
{
    const float derived = f.forceAlong(f.force);
    // Exact equality also settles the case where everything is zero, in which the scale below
    // would be zero too.
    if (f.forceN == derived)
        return true;
    // The vector's length counts because a force nearly across the normal has a small part along
    // it, whose rounding error still follows the whole vector. With a scale of 1000 the tolerance
    // is 0.001: a difference of 0.0005 agrees, one of 0.01 does not.
    const double scale = std::max({double(std::fabs(f.forceN)), double(f.force.length()), double(std::fabs(derived))});
    return std::fabs(double(f.forceN) - double(derived)) <= 1e-6 * scale;
}

} // namespace

QString fixtureNameProblem(const QString& name)
{
    QString why;
    if (name.isEmpty())
        why = QStringLiteral("it is empty");
    if (why.isEmpty())
        why = beyondLatin1(name);
    if (why.isEmpty())
        why = tokenBreaker(name);
    // Judged last, when the name is known to be Latin-1, so size() is also its number of bytes in
    // a file. A name of 30 characters passes, one of 31 does not.
    if (why.isEmpty() && name.size() > longestFixtureName)
        why = QStringLiteral("it has %1 characters").arg(name.size());
    if (why.isEmpty())
        return QString();
    return QStringLiteral("the name \"%1\" cannot be kept: %2; the project's fixture files keep a fixture's name as "
                          "one word of 1 to %3 characters without blanks, tabs, line breaks, commas or equals signs")
        .arg(shownName(name), why)
        .arg(longestFixtureName);
}

// Blanks, commas and the like pass here, unlike in a fixture's name, because the hole definitions
// escape them.
QString holeNameProblem(const QString& name)
{
    QString why;
    if (name.isEmpty())
        why = QStringLiteral("it is empty (a hole without a name is named by its number when the project is read)");
    else
        why = beyondLatin1(name);
    if (why.isEmpty())
        return QString();
    // Both texts go in with a single arg call, so a "%2" inside the name is not taken for a
    // placeholder.
    return QStringLiteral("the hole name \"%1\" cannot be kept: %2").arg(shownName(name), why);
}

QString stageNameProblem(const QString& name)
{
    // An empty stage name passes, since a counted string can hold it.
    QString why = beyondLatin1(name);
    if (why.isEmpty() && name.contains(QChar(0)))
        why = QStringLiteral("it holds a NUL character");
    if (why.isEmpty())
        return QString();
    return QStringLiteral("the stage name \"%1\" cannot be kept: %2").arg(shownName(name), why);
}

QString fixtureNameToken(const QString& name)
{
    // A name that already fits must come back untouched, or links that refer to it by name would
    // no longer match.
    if (fixtureNameProblem(name).isEmpty())
        return name;
    QString out;
    // Replaces one character by one, so "a b,c" becomes "a_b_c" and the result passes
    // fixtureNameProblem. Different names can end up the same: "a b" and "a,b" both give "a_b".
    for (const QChar c : name.left(longestFixtureName))
        out += breaksToken(c) ? QLatin1Char('_') : c;
    // Only an empty name leaves nothing here, as every character yields one.
    return out.isEmpty() ? QStringLiteral("NONAME") : out;
}

QString termWords(const kyThroughConnectionTerm& term)
{
    return QStringLiteral("%1 \"%2\"").arg(kindWord(term.type), shownName(term.name));
}

QString termValuesProblem(const kyThroughConnectionTerm& term)
{
    const QString who = termWords(term);
    auto problem = [&who](const QString& why) { return who + QStringLiteral(": ") + why; };
    // Only a hole's name may hold blanks and commas; every other kind of term is held to the
    // one-word rule.
    const QString name = term.type == kyTERM_HOLE ? holeNameProblem(term.name) : fixtureNameProblem(term.name);
    if (!name.isEmpty())
        return problem(name);

    // A drill takes this branch too, being a fixture. The branches exclude each other, so a term
    // is judged by the first class that matches.
    if (const auto* f = dynamic_cast<const kyFixtureTerm*>(&term)) {
        // Values the records leave out: a reopen gives their defaults.
        auto notKept = [&](const char* field, const QString& value, const char* reopened) {
            return problem(QStringLiteral("%1 %2 cannot be kept: no project file holds it, and a reopen gives %3")
                               .arg(QLatin1String(field), value, QLatin1String(reopened)));
        };
        // This and the next four tests compare with the exact value a reopen gives, without
        // tolerance, because any other value would be lost.
        if (f->forceT != 0.0f)
            return notKept("forceT", number(f->forceT), "0");
        if (f->forceAbs != 0.0f)
            return notKept("forceAbs", number(f->forceAbs), "0");
        if (f->rigidity != 0.0f)
            return notKept("rigidity", number(f->rigidity), "0");
        if (f->sliping)
            return notKept("sliping", QStringLiteral("1"), "0");
        if (f->partIndex != -1)
            return notKept("partIndex", QString::number(f->partIndex), "-1");
        if (term.type != kyTERM_DRILL) {
            // A drill's force is its per-part forces; a rivet's or
            // fastener's the force vector that a save keeps, forceN what a
            // reopen derives from it.
            if (!forcesAgree(*f))
                return problem(QStringLiteral("forceN %1 does not agree with the force vector %2, which has %3 "
                                              "along the normal %4; a save keeps the force vector and a reopen "
                                              "takes forceN from it, so give forceN as the vector's part along "
                                              "the normal")
                                   .arg(number(f->forceN), vectorWords(f->force), number(f->forceAlong(f->force)),
                                        vectorWords(f->normal)));
            // The top byte is the alpha: 0xFF787878 passes, while 0x7F787878 is refused with 127.
            if ((f->color >> 24) != 0xffu)
                return problem(QStringLiteral("color %1 is not opaque (its alpha byte is %2, not 255); the "
                                              "installed-fixtures file keeps a colour's red, green and blue only")
                                   .arg(f->color)
                                   .arg(f->color >> 24));
        }
    } else if (const auto* clamp = dynamic_cast<const kyClampTerm*>(&term)) {
        if (clamp->partIndices.isEmpty())
            return problem(QStringLiteral("a clamp goes through at least one part: the stages file keeps a clamp's "
                                          "force on each of its parts, and one without a part cannot be read back"));
        // An empty list of forces is let through. With three parts, none or three forces pass and
        // two do not.
        if (!clamp->forces.isEmpty() && clamp->forces.size() != clamp->partIndices.size())
            return problem(QStringLiteral("%1 forces are given for its %2 parts; a clamp has one force per part")
                               .arg(clamp->forces.size())
                               .arg(clamp->partIndices.size()));
    } else if (const auto* probe = dynamic_cast<const kyProbeTerm*>(&term)) {
        // Compared exactly with the same float constant, so only the value for "not computed"
        // passes.
        if (probe->result != 3.4e38f)
            return problem(QStringLiteral("result %1: a probe's result is what Calculate finds, and no project file "
                                          "keeps it; a statement gives it as 3.4e+38 (not computed)")
                               .arg(number(probe->result)));
    } else if (const auto* hole = dynamic_cast<const kyHoleTerm*>(&term)) {
        const QString fastener = hole->defaultFastenerName();
        // A hole need not have a default fastener, but one that is named must meet the rule for
        // fixture names.
        if (!fastener.isEmpty()) {
            const QString why = fixtureNameProblem(fastener);
            if (!why.isEmpty())
                return problem(QStringLiteral("its default fastener: ") + why);
        }
        // Compares only the parts that have both points, so lists of unequal length are not read
        // past their end.
        for (int i = 0; i < hole->startPositions.size() && i < hole->endPositions.size(); ++i)
            if (!(hole->startPositions.at(i) == hole->endPositions.at(i)))
                return problem(QStringLiteral("its end point %1 on its part %2 is not its start point %3; the hole "
                                              "definitions keep one point of a hole per part")
                                   .arg(vectorWords(hole->endPositions.at(i)))
                                   .arg(hole->partIndices.value(i))
                                   .arg(vectorWords(hole->startPositions.at(i))));
    }
    // Reached when no rule objected, and also by a term of another class, for which only the name
    // is judged.
    return QString();
}

} // namespace kyKeptValues
