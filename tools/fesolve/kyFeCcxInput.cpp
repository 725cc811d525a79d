/*
 * Turns the parsed cards of a run deck into solver input text, along with the tables that tie grid
 * ids to node numbers. translate() works in two stages. It first sorts the cards into maps keyed
 * by id or set, since a card may name one that comes later in the deck. It then checks the
 * elements and writes the text block by block, resolving the selected sets on the way. Grids are
 * renumbered in ascending order, so nodeOf must be filled before anything that names a grid is
 * written. On failure error says why, and the text and tables may be partly filled.
 */
#include "kyFeCcxInput.h"

#include "kyFeDeck.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// ps keeps the constraint digits of the GRID card as text; they are split into single components
// only when the table of fixed values is built.
struct Grid {
    double x[3] = {0, 0, 0};
    QString ps;
};
// nodes holds grid ids as the card gives them, not indices. Their number, 4 or 3, later decides
// between S4 and S3.
struct Shell {
    int id = 0, pid = 0;
    QVector<int> nodes;
};
// One term of a linear equation whose terms, coefficient times displacement component, sum to
// zero.
struct Term {
    int grid = 0, component = 0;
    double coefficient = 0;
};
// A constrained or loaded degree of freedom with its value.
struct DofValue {
    int grid = 0, component = 0;
    double value = 0;
};
// A load combination: overall scale, then (scale, set) pairs.
struct Combination {
    double scale = 1;
    QVector<QPair<double, int>> members;
};

// The set and every set that the ADD cards reach from it.
QSet<int> reachedSets(int set, const QMultiMap<int, int>& adds)
{
    // Works through a list of sets still to visit. An ADD card may name another ADD set, so the
    // members of each new set are queued in turn.
    QSet<int> sets;
    QVector<int> todo{set};
    while (!todo.isEmpty()) {
        const int s = todo.takeLast();
        // A set that was seen before is skipped, which also ends the loop when ADD cards name each
        // other in a circle.
        if (sets.contains(s))
            continue;
        sets.insert(s);
        for (int m : adds.values(s))
            todo << m;
    }
    return sets;
}

// The set ids of an ADD card: fields 1 on, a continuation line's from its
// first data field (lists go on there, unlike the terms of an MPC); false on
// a field that is no integer.
bool addMembers(const kyFeCard& c, QVector<int>* members)
{
    // Field 0 is the set's own id. Blank fields are skipped rather than ending the list, because
    // the reader pads short lines with blanks. On false, members may already hold the ids read
    // before the bad one.
    for (int k = 1; k < c.fields.size(); ++k) {
        if (c.field(k).isEmpty())
            continue;
        int s = 0;
        if (!kyFeInt(c.field(k), &s))
            return false;
        *members << s;
    }
    return true;
}

// Fifteen significant digits keep a decimal value as it was typed: 0.1 comes out as 0.1, where 17
// digits would show its binary rounding. QString::number ignores the locale, so the decimal sign
// is a point and cannot clash with the commas between values.
QString number(double v)
{
    return QString::number(v, 'g', 15);
}

} // namespace

bool kyFeCcxInput::translate(const kyFeDeck& deck)
{
    // The results of an earlier call are dropped first, so one object can translate several decks
    // in turn.
    text.clear();
    gridIds.clear();
    coordinates.clear();
    connected.clear();
    elements.clear();
    constrained.clear();
    error.clear();
    // Returns false so that a caller can record the error and leave in one statement.
    auto fail = [&](const kyFeCard& c, const QString& what) {
        error = QStringLiteral("%1 %2").arg(what, c.place());
        return false;
    };

    QMap<int, Grid> grids;
    QVector<Shell> shells;
    QMap<int, QPair<int, double>> shellProps;  // pid -> (mid, thickness)
    QMap<int, QPair<double, double>> materials; // mid -> (E, nu)
    QMultiMap<int, DofValue> boundaries;       // set -> constrained dof and its value
    QMultiMap<int, int> spcAdds;               // set -> member set
    QMultiMap<int, DofValue> loads;            // set -> force component
    // The card pointer points into deck.cards and serves only to name the place in an error. It is
    // valid for this call because the deck is const here.
    QMultiMap<int, QPair<DofValue, const kyFeCard*>> enforced; // set -> SPCD value
    QMap<int, Combination> combinations;       // LOAD cards
    QMultiMap<int, QVector<Term>> mpcs;        // set -> equation
    QMultiMap<int, int> mpcAdds;               // set -> member set
    QVector<QVector<Term>> rbeEquations;
    struct RigidBody { int reference; QVector<int> members; };
    QVector<RigidBody> rigidBodies;

    for (const kyFeCard& c : deck.cards) {
        const QString& n = c.name;
        if (n == QLatin1String("GRID")) {
            int id = 0, cp = 0, cd = 0;
            if (!kyFeInt(c.field(0), &id) || id <= 0)
                return fail(c, QStringLiteral("GRID without a valid id"));
            // A blank system counts as 0. Coordinates and displacement directions are passed on
            // without any transformation, so any other system has to be refused.
            if ((!c.field(1).isEmpty() && (!kyFeInt(c.field(1), &cp) || cp != 0))
                || (!c.field(5).isEmpty() && (!kyFeInt(c.field(5), &cd) || cd != 0)))
                return fail(c, QStringLiteral("unsupported card GRID with a coordinate system other than 0"));
            Grid g;
            for (int a = 0; a < 3; ++a)
                if (!c.field(2 + a).isEmpty() && !kyFeReal(c.field(2 + a), &g.x[a]))
                    return fail(c, QStringLiteral("GRID with a bad coordinate"));
            g.ps = c.field(6);
            // A repeated grid is an error, while a repeated PSHELL or MAT1 id silently replaces
            // the earlier entry in its map.
            if (grids.contains(id))
                return fail(c, QStringLiteral("GRID %1 defined twice").arg(id));
            grids.insert(id, g);
        } else if (n == QLatin1String("CQUAD4") || n == QLatin1String("CTRIA3")) {
            Shell s;
            const int count = n == QLatin1String("CQUAD4") ? 4 : 3;
            if (!kyFeInt(c.field(0), &s.id) || !kyFeInt(c.field(1), &s.pid))
                return fail(c, n + QStringLiteral(" without valid ids"));
            for (int k = 0; k < count; ++k) {
                int g = 0;
                if (!kyFeInt(c.field(2 + k), &g))
                    return fail(c, n + QStringLiteral(" with a bad grid id"));
                s.nodes << g;
            }
            shells << s;
        } else if (n == QLatin1String("PSHELL")) {
            int pid = 0, mid = 0;
            double t = 0;
            if (!kyFeInt(c.field(0), &pid) || !kyFeInt(c.field(1), &mid) || !kyFeReal(c.field(2), &t) || !(t > 0))
                return fail(c, QStringLiteral("PSHELL without id, material or positive thickness"));
            shellProps.insert(pid, {mid, t});
        } else if (n == QLatin1String("MAT1")) {
            int mid = 0;
            double e = 0, g = 0, nu = 0;
            if (!kyFeInt(c.field(0), &mid) || !kyFeReal(c.field(1), &e) || !(e > 0))
                return fail(c, QStringLiteral("MAT1 without id or positive modulus"));
            // Poisson's ratio is taken from the card if given, else derived from the shear
            // modulus: E = 2.6 and G = 1 give 2.6 / 2 - 1 = 0.3. With neither, nu stays 0, because
            // kyFeReal leaves its target alone on failure.
            const bool hasNu = kyFeReal(c.field(3), &nu);
            if (!hasNu && kyFeReal(c.field(2), &g) && g > 0)
                nu = e / (2 * g) - 1;
            materials.insert(mid, {e, nu});
        } else if (n == QLatin1String("SPC1")) {
            int sid = 0;
            if (!kyFeInt(c.field(0), &sid))
                return fail(c, QStringLiteral("SPC1 without a set id"));
            const QString comp = c.field(1);
            QVector<int> ids;
            // Two forms share this card: "a THRU b" in fields 2 to 4, or a plain list from field 2
            // on that runs over continuation lines. The limit on b - a bounds how many ids a range
            // can expand to. Grids in the range need not exist; they are filtered when the set is
            // applied.
            if (c.field(3).toUpper() == QLatin1String("THRU")) {
                int a = 0, b = 0;
                if (!kyFeInt(c.field(2), &a) || !kyFeInt(c.field(4), &b) || b < a || b - a > 10000000)
                    return fail(c, QStringLiteral("SPC1 with a bad THRU range"));
                for (int g = a; g <= b; ++g)
                    ids << g;
            } else {
                for (int k = 2; k < c.fields.size(); ++k) {
                    if (c.field(k).isEmpty())
                        continue;
                    int g = 0;
                    if (!kyFeInt(c.field(k), &g))
                        return fail(c, QStringLiteral("SPC1 with a bad grid id"));
                    ids << g;
                }
            }
            // Each digit of the component field becomes an entry of its own: "126" on grid 5 gives
            // (5, 1), (5, 2) and (5, 6).
            for (int g : ids)
                for (QChar d : comp)
                    boundaries.insert(sid, DofValue{g, d.digitValue(), 0.0});
        } else if (n == QLatin1String("SPC")) {
            int sid = 0;
            if (!kyFeInt(c.field(0), &sid))
                return fail(c, QStringLiteral("SPC without a set id"));
            // The card holds up to two triples of grid, components and value, starting at fields 1
            // and 4. A blank grid skips its triple, and a blank value means 0.
            for (int k : {1, 4}) {
                int g = 0;
                if (c.field(k).isEmpty())
                    continue;
                double value = 0;
                if (!kyFeInt(c.field(k), &g) || (!c.field(k + 2).isEmpty() && !kyFeReal(c.field(k + 2), &value)))
                    return fail(c, QStringLiteral("SPC with a bad field"));
                for (QChar d : c.field(k + 1))
                    boundaries.insert(sid, DofValue{g, d.digitValue(), value});
            }
        } else if (n == QLatin1String("SPCADD")) {
            int sid = 0;
            QVector<int> members;
            if (!kyFeInt(c.field(0), &sid) || !addMembers(c, &members))
                return fail(c, QStringLiteral("SPCADD with a bad set id"));
            for (int m : members)
                spcAdds.insert(sid, m);
        } else if (n == QLatin1String("SPCD")) {
            int sid = 0;
            if (!kyFeInt(c.field(0), &sid))
                return fail(c, QStringLiteral("SPCD without a set id"));
            for (int k : {1, 4}) {
                int g = 0;
                double value = 0;
                if (c.field(k).isEmpty())
                    continue;
                // Unlike on an SPC card, the value is required here: a blank one makes kyFeReal
                // fail.
                if (!kyFeInt(c.field(k), &g) || !kyFeReal(c.field(k + 2), &value))
                    return fail(c, QStringLiteral("SPCD with a bad field"));
                for (QChar d : c.field(k + 1)) {
                    if (d < QLatin1Char('1') || d > QLatin1Char('6'))
                        return fail(c, QStringLiteral("SPCD with a bad component %1").arg(c.field(k + 1)));
                    enforced.insert(sid, {DofValue{g, d.digitValue(), value}, &c});
                }
            }
        } else if (n == QLatin1String("LOAD")) {
            // LOAD SID S S1 L1 S2 L2 ...: the sets' loads, each scaled by S Si.
            int sid = 0;
            Combination combination;
            if (!kyFeInt(c.field(0), &sid) || !kyFeReal(c.field(1), &combination.scale))
                return fail(c, QStringLiteral("LOAD with a bad set id or scale"));
            // Blank fields are dropped before pairing, so padding at a line's end cannot shift a
            // scale against its set. An odd number of remaining fields means that a pair is
            // incomplete.
            QStringList pairs;
            for (int k = 2; k < c.fields.size(); ++k)
                if (!c.field(k).isEmpty())
                    pairs << c.field(k);
            if (pairs.isEmpty() || pairs.size() % 2)
                return fail(c, QStringLiteral("LOAD without pairs of scale and set"));
            for (int k = 0; k < pairs.size(); k += 2) {
                double scale = 0;
                int set = 0;
                if (!kyFeReal(pairs[k], &scale) || !kyFeInt(pairs[k + 1], &set))
                    return fail(c, QStringLiteral("LOAD with a bad scale or set"));
                combination.members.append({scale, set});
            }
            if (combinations.contains(sid))
                return fail(c, QStringLiteral("LOAD %1 defined twice").arg(sid));
            combinations.insert(sid, combination);
        } else if (n == QLatin1String("FORCE")) {
            int sid = 0, g = 0, cid = 0;
            double f = 0, v[3] = {0, 0, 0};
            if (!kyFeInt(c.field(0), &sid) || !kyFeInt(c.field(1), &g) || !kyFeReal(c.field(3), &f))
                return fail(c, QStringLiteral("FORCE with a bad field"));
            if (!c.field(2).isEmpty() && (!kyFeInt(c.field(2), &cid) || cid != 0))
                return fail(c, QStringLiteral("unsupported card FORCE in a coordinate system other than 0"));
            for (int a = 0; a < 3; ++a)
                if (!c.field(4 + a).isEmpty() && !kyFeReal(c.field(4 + a), &v[a]))
                    return fail(c, QStringLiteral("FORCE with a bad direction"));
            // The direction is not normalised, so its length scales the force: 10 along (0, 0.6,
            // 0.8) stores 6 for component 2 and 8 for component 3. Zero components are left out.
            for (int a = 0; a < 3; ++a)
                if (f * v[a] != 0)
                    loads.insert(sid, DofValue{g, a + 1, f * v[a]});
        } else if (n == QLatin1String("MPC")) {
            int sid = 0;
            if (!kyFeInt(c.field(0), &sid))
                return fail(c, QStringLiteral("MPC without a set id"));
            // Terms: fields 1-3 and 4-6 of the first line, then 1-3 and 4-6
            // of every continuation line (its field 0 blank).
            QVector<Term> eq;
            for (int line = 0; line * 8 < c.fields.size(); ++line)
                for (int start : {1, 4}) {
                    // The reader gives a free-format line eight fields, so the terms of the second
                    // line start at 9 and 12. Field 7 and the first field of each line are not
                    // part of a term.
                    const int k = line * 8 + start;
                    if (c.field(k).isEmpty())
                        continue;
                    Term t;
                    if (!kyFeInt(c.field(k), &t.grid) || !kyFeInt(c.field(k + 1), &t.component)
                        || !kyFeReal(c.field(k + 2), &t.coefficient))
                        return fail(c, QStringLiteral("MPC with a bad term"));
                    if (t.component < 1 || t.component > 6)
                        return fail(c, QStringLiteral("unsupported card MPC on a scalar point"));
                    eq << t;
                }
            if (eq.isEmpty())
                return fail(c, QStringLiteral("MPC without terms"));
            mpcs.insert(sid, eq);
        } else if (n == QLatin1String("MPCADD")) {
            int sid = 0;
            QVector<int> members;
            if (!kyFeInt(c.field(0), &sid))
                return fail(c, QStringLiteral("MPCADD without a set id"));
            if (!addMembers(c, &members))
                return fail(c, QStringLiteral("MPCADD with a bad set id"));
            for (int m : members)
                mpcAdds.insert(sid, m);
        } else if (n == QLatin1String("RBE2")) {
            int eid = 0, gn = 0;
            if (!kyFeInt(c.field(0), &eid) || !kyFeInt(c.field(1), &gn))
                return fail(c, QStringLiteral("RBE2 with a bad field"));
            const QString cm = c.field(2);
            QVector<int> members;
            for (int k = 3; k < c.fields.size(); ++k) {
                if (c.field(k).isEmpty())
                    continue;
                int g = 0;
                if (!kyFeInt(c.field(k), &g))
                    break; // a thermal expansion coefficient ends the list
                members << g;
            }
            // All six components tied make a true rigid body, which the solver handles itself. A
            // subset of the translations becomes plain equations instead, which set the member's
            // displacement equal to that of the reference grid.
            if (cm == QLatin1String("123456")) {
                rigidBodies.append({gn, members});
            } else {
                for (QChar d : cm)
                    if (d < QLatin1Char('1') || d > QLatin1Char('3'))
                        return fail(c, QStringLiteral("unsupported card RBE2 with components %1 (only 123456 or "
                                                      "translations)")
                                           .arg(cm));
                // One equation per member and component: two members with "12" give four. The
                // member's term stands first, so it is the one eliminated below unless it is
                // constrained or already taken.
                for (int m : members)
                    for (QChar d : cm)
                        rbeEquations.append({Term{m, d.digitValue(), 1.0}, Term{gn, d.digitValue(), -1.0}});
            }
        } else if (n == QLatin1String("PARAM")) {
            // PARAM is the one card that is passed over without effect; any other name not handled
            // above is an error.
            continue;
        } else {
            return fail(c, QStringLiteral("unsupported card %1").arg(n));
        }
    }

    if (grids.isEmpty() || shells.isEmpty()) {
        error = QStringLiteral("the deck holds no grids or no shell elements");
        return false;
    }
    // Elements are checked before any text is written, so the code below can look up their grids,
    // properties and materials without testing again. Grids named by forces, equations and rigid
    // bodies are checked later, by node().
    for (const Shell& s : shells) {
        for (int g : s.nodes)
            if (!grids.contains(g)) {
                error = QStringLiteral("element %1 names the missing grid %2").arg(s.id).arg(g);
                return false;
            }
        if (!shellProps.contains(s.pid)) {
            error = QStringLiteral("element %1 names the missing property %2").arg(s.id).arg(s.pid);
            return false;
        }
        if (!materials.contains(shellProps.value(s.pid).first)) {
            error = QStringLiteral("property %1 names a missing material").arg(s.pid);
            return false;
        }
    }

    // CalculiX sizes its arrays by the largest node and element number:
    // grids and elements are numbered 1, 2, ... in the input (grid k + 1 is
    // gridIds[k]), so that large bulk-data ids cost nothing.
    QByteArray& o = text;
    o += "*HEADING\nrun deck translated for CalculiX\n*NODE, NSET=NALL\n";
    QHash<int, int> nodeOf;
    for (auto it = grids.constBegin(); it != grids.constEnd(); ++it) {
        gridIds << it.key();
        coordinates << kyFeVector{it->x[0], it->x[1], it->x[2]};
        // The size is read after the append, so numbers start at 1: grids 10, 500 and 7000 become
        // nodes 1, 2 and 3. That leaves 0 free to mean a missing grid.
        nodeOf.insert(it.key(), gridIds.size());
        o += QStringLiteral("%1, %2, %3, %4\n")
                 .arg(gridIds.size())
                 .arg(number(it->x[0]), number(it->x[1]), number(it->x[2]))
                 .toLatin1();
    }
    QString missing;
    // Gives a grid's node number as text. For an unknown grid it writes 0 and notes only the first
    // such case in missing; translate() goes on and fails at its end, so the text with the 0 is
    // never reported as a success.
    auto node = [&](int grid, const char* what) {
        const int k = nodeOf.value(grid, 0);
        if (k == 0 && missing.isEmpty())
            missing = QStringLiteral("%1 names the missing grid %2").arg(QLatin1String(what)).arg(grid);
        return QByteArray::number(k);
    };
    // Counts on through all blocks, so that element numbers stay unique across properties and
    // types.
    int elementNumber = 0;
    // Elements by property, so that each property gets one section.
    QMap<int, QVector<const Shell*>> byProperty;
    // The map stores pointers into shells, which must therefore not grow or be reordered from here
    // on.
    for (const Shell& s : shells)
        byProperty[s.pid] << &s;
    connected.fill(false, gridIds.size());
    // A grid index (0 for the first grid) of a grid that exists.
    auto indexOf = [&](int grid) { return nodeOf.value(grid) - 1; };
    // This table keeps the deck's order, while the element numbers in the text go by property,
    // quadrilaterals before triangles. With a triangle and then a quadrilateral on one property,
    // elements[0] is the triangle but element 1 is the quadrilateral. Do not use one as the index
    // of the other.
    for (const Shell& s : shells) {
        QVector<int> e;
        for (int g : s.nodes) {
            e << indexOf(g);
            connected[e.last()] = true;
        }
        elements << e;
    }
    for (auto it = byProperty.constBegin(); it != byProperty.constEnd(); ++it) {
        // An *ELEMENT block holds a single type, so the two shapes of a property get separate
        // blocks. Both name the same ELSET, which lets one section card cover them.
        for (int count : {4, 3}) {
            QByteArray lines;
            for (const Shell* s : it.value()) {
                if (s->nodes.size() != count)
                    continue;
                lines += QByteArray::number(++elementNumber);
                for (int g : s->nodes)
                    lines += ", " + node(g, "an element");
                lines += "\n";
            }
            if (!lines.isEmpty())
                o += "*ELEMENT, TYPE=" + QByteArray(count == 4 ? "S4" : "S3") + ", ELSET=P"
                    + QByteArray::number(it.key()) + "\n" + lines;
        }
    }
    for (auto it = materials.constBegin(); it != materials.constEnd(); ++it)
        o += "*MATERIAL, NAME=M" + QByteArray::number(it.key()) + "\n*ELASTIC\n"
            + number(it->first).toLatin1() + ", " + number(it->second).toLatin1() + "\n";
    for (auto it = byProperty.constBegin(); it != byProperty.constEnd(); ++it) {
        const auto prop = shellProps.value(it.key());
        o += "*SHELL SECTION, ELSET=P" + QByteArray::number(it.key()) + ", MATERIAL=M"
            + QByteArray::number(prop.first) + "\n" + number(prop.second).toLatin1() + "\n";
    }

    // The constrained degrees of freedom with their values: the GRID cards'
    // own, then the selected SPC set and the sets its SPCADD cards name.
    using Dof = QPair<int, int>;
    // Keyed by grid id and component, so a degree of freedom has one value however many cards
    // constrain it. An SPC value replaces the 0 that comes from a GRID card.
    QMap<Dof, double> fixed;
    for (auto it = grids.constBegin(); it != grids.constEnd(); ++it)
        for (QChar d : it->ps)
            fixed.insert({it.key(), d.digitValue()}, 0.0);
    // Set 0 means that the deck selects none; the constraints of the GRID cards still apply.
    if (deck.spcSet != 0)
        for (int set : reachedSets(deck.spcSet, spcAdds))
            for (const DofValue& b : boundaries.values(set))
                if (grids.contains(b.grid)) // THRU ranges may hold gaps
                    fixed.insert({b.grid, b.component}, b.value);

    // The selected loads: one set, or the sets of a LOAD combination, each
    // with its scale. Forces add up; an enforced displacement (SPCD) takes
    // the place of its constrained value, and several add up.
    QMap<int, double> loadScale;
    if (deck.loadSet != 0) {
        if (combinations.contains(deck.loadSet)) {
            const Combination& c = combinations[deck.loadSet];
            // A set named more than once gets the sum of its scales: overall scale 2 with the
            // pairs (1.5, 10) and (0.5, 10) gives set 10 the scale 3 + 1 = 4.
            for (const auto& m : c.members)
                loadScale[m.second] += c.scale * m.first;
        } else {
            loadScale.insert(deck.loadSet, 1.0);
        }
    }
    QMap<Dof, double> forces;
    QSet<Dof> enforcedDofs;
    for (auto it = loadScale.constBegin(); it != loadScale.constEnd(); ++it) {
        for (const DofValue& f : loads.values(it.key()))
            forces[{f.grid, f.component}] += it.value() * f.value;
        for (const auto& e : enforced.values(it.key())) {
            const Dof dof{e.first.grid, e.first.component};
            // An SPCD only changes the value of a degree of freedom that is already constrained,
            // so fixed has to be complete before this loop.
            if (!fixed.contains(dof)) {
                error = QStringLiteral("SPCD on grid %1 component %2, which the selected SPC set leaves free %3")
                            .arg(dof.first)
                            .arg(dof.second)
                            .arg(e.second->place());
                return false;
            }
            // The first SPCD on a degree of freedom clears the SPC value, later ones add to it.
            // With an SPC value of 0.5, an SPCD of 2 at scale 3 gives 6, and another of 1 at scale
            // 1 makes it 7.
            if (!enforcedDofs.contains(dof))
                fixed[dof] = 0.0;
            enforcedDofs.insert(dof);
            fixed[dof] += it.value() * e.first.value;
        }
    }

    // Multipoint constraints of the selected set (through MPCADD).
    QVector<QVector<Term>> equations = rbeEquations;
    if (deck.mpcSet != 0) {
        const QSet<int> sets = reachedSets(deck.mpcSet, mpcAdds);
        for (auto it = mpcs.constBegin(); it != mpcs.constEnd(); ++it)
            if (sets.contains(it.key()))
                equations << it.value();
    }
    // The solver eliminates the first term of an equation: that must be a
    // free degree of freedom that no earlier equation eliminates. Terms with
    // a zero coefficient say nothing and go.
    QSet<Dof> dependent;
    for (QVector<Term>& eq : equations) {
        eq.erase(std::remove_if(eq.begin(), eq.end(), [](const Term& t) { return t.coefficient == 0; }), eq.end());
        // Moves the first usable term to the front. If grid 5 component 1 is fixed and the
        // equation ties it to grid 7 component 1, the two swap and grid 7 is eliminated. The order
        // of the terms does not change the equation, since each keeps its coefficient.
        for (int k = 0; k < eq.size(); ++k) {
            const Dof dof{eq[k].grid, eq[k].component};
            if (!fixed.contains(dof) && !dependent.contains(dof)) {
                std::swap(eq[0], eq[k]);
                break;
            }
        }
        if (!eq.isEmpty())
            dependent.insert({eq[0].grid, eq[0].component});
    }
    for (const QVector<Term>& eq : qAsConst(equations)) {
        if (eq.isEmpty())
            continue;
        o += "*EQUATION\n" + QByteArray::number(eq.size()) + "\n";
        // indexOf gives -1 for an unknown grid, hence the test before it is used as an index. The
        // missing grid itself is reported by node() below.
        for (const Term& t : eq)
            if (nodeOf.contains(t.grid))
                connected[indexOf(t.grid)] = true;
        for (int k = 0; k < eq.size(); ++k) {
            o += node(eq[k].grid, "an MPC or RBE2") + ", " + QByteArray::number(eq[k].component) + ", "
                + number(eq[k].coefficient).toLatin1();
            // Four terms go on a line, and the last term ends its line in any case: six terms make
            // lines of four and two.
            o += (k % 4 == 3 || k + 1 == eq.size()) ? "\n" : ", ";
        }
    }
    for (int r = 0; r < rigidBodies.size(); ++r) {
        // Sets are numbered by position from RB1 because the id of the RBE2 card is not kept.
        o += "*NSET, NSET=RB" + QByteArray::number(r + 1) + "\n";
        for (int m : rigidBodies[r].members) {
            o += node(m, "an RBE2") + "\n";
            if (nodeOf.contains(m))
                connected[indexOf(m)] = true;
        }
        if (nodeOf.contains(rigidBodies[r].reference))
            connected[indexOf(rigidBodies[r].reference)] = true;
        o += "*RIGID BODY, NSET=RB" + QByteArray::number(r + 1) + ", REF NODE="
            + node(rigidBodies[r].reference, "an RBE2") + "\n";
    }

    o += "*STEP\n*STATIC\n*BOUNDARY\n";
    // Fills the public table, which uses grid indices from 0, while the text written next uses
    // node numbers from 1.
    for (auto it = fixed.constBegin(); it != fixed.constEnd(); ++it)
        if (nodeOf.contains(it.key().first))
            constrained.insert({indexOf(it.key().first), it.key().second}, it.value());
    // The component stands twice because the card takes a first and a last one: node 3, component
    // 2 and value 0.5 give "3, 2, 2, 0.5".
    for (auto it = fixed.constBegin(); it != fixed.constEnd(); ++it)
        o += node(it.key().first, "an SPC") + QStringLiteral(", %1, %1, %2\n").arg(it.key().second).arg(number(it.value())).toLatin1();
    // Collected apart so that the *CLOAD heading appears only if a force is left. Forces that
    // cancel to 0 across the sets are dropped.
    QByteArray cload;
    for (auto it = forces.constBegin(); it != forces.constEnd(); ++it)
        if (it.value() != 0)
            cload += node(it.key().first, "a FORCE") + QStringLiteral(", %1, %2\n").arg(it.key().second).arg(number(it.value())).toLatin1();
    if (!cload.isEmpty())
        o += "*CLOAD\n" + cload;
    o += "*NODE PRINT, NSET=NALL\nU\n*END STEP\n";
    // Tested last because node() is called up to the final force line.
    if (!missing.isEmpty()) {
        error = missing;
        return false;
    }
    return true;
}
