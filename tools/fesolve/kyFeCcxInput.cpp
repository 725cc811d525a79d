#include "kyFeCcxInput.h"

#include "kyFeDeck.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <cmath>

namespace {

struct Grid {
    double x[3] = {0, 0, 0};
    QString ps;
};
struct Shell {
    int id = 0, pid = 0;
    QVector<int> nodes;
};
struct Term {
    int grid = 0, component = 0;
    double coefficient = 0;
};
struct Fixed {
    int grid = 0, dof = 0;
    double value = 0;
};

// The set and every set that SPCADD or MPCADD cards add to it, at any depth.
QSet<int> setClosure(int set, const QMultiMap<int, int>& adds)
{
    QSet<int> sets;
    QVector<int> todo{set};
    while (!todo.isEmpty()) {
        const int s = todo.takeLast();
        if (sets.contains(s))
            continue;
        sets.insert(s);
        for (int m : adds.values(s))
            todo << m;
    }
    return sets;
}

// The set ids of an SPCADD or MPCADD card after its own id.
bool addedSets(const kyFeCard& c, int* sid, QMultiMap<int, int>& adds)
{
    if (!kyFeInt(c.field(0), sid))
        return false;
    for (int k = 1; k < c.fields.size(); ++k) {
        if (k % 8 == 0 || c.field(k).isEmpty())
            continue;
        int s = 0;
        if (!kyFeInt(c.field(k), &s))
            return false;
        adds.insert(*sid, s);
    }
    return true;
}

QString number(double v)
{
    return QString::number(v, 'g', 15);
}

} // namespace

bool kyFeCcxInput::translate(const kyFeDeck& deck)
{
    text.clear();
    gridIds.clear();
    error.clear();
    auto fail = [&](const kyFeCard& c, const QString& what) {
        error = QStringLiteral("%1 %2").arg(what, c.place());
        return false;
    };

    QMap<int, Grid> grids;
    QVector<Shell> shells;
    QMap<int, QPair<int, double>> shellProps;  // pid -> (mid, thickness)
    QMap<int, QPair<double, double>> materials; // mid -> (E, nu)
    QMultiMap<int, Fixed> boundaries;          // SPC set -> constrained dof
    QMultiMap<int, Fixed> enforced;            // load set -> SPCD value
    QMultiMap<int, int> spcAdds;               // set -> member set
    QMultiMap<int, QString> loads;             // set -> "grid, c, value"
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
            if ((!c.field(1).isEmpty() && (!kyFeInt(c.field(1), &cp) || cp != 0))
                || (!c.field(5).isEmpty() && (!kyFeInt(c.field(5), &cd) || cd != 0)))
                return fail(c, QStringLiteral("unsupported card GRID with a coordinate system other than 0"));
            Grid g;
            for (int a = 0; a < 3; ++a)
                if (!c.field(2 + a).isEmpty() && !kyFeReal(c.field(2 + a), &g.x[a]))
                    return fail(c, QStringLiteral("GRID with a bad coordinate"));
            g.ps = c.field(6);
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
            if (c.field(3).toUpper() == QLatin1String("THRU")) {
                int a = 0, b = 0;
                if (!kyFeInt(c.field(2), &a) || !kyFeInt(c.field(4), &b) || b < a || b - a > 10000000)
                    return fail(c, QStringLiteral("SPC1 with a bad THRU range"));
                for (int g = a; g <= b; ++g)
                    ids << g;
            } else {
                for (int k = 2; k < c.fields.size(); ++k) {
                    if (k % 8 == 0 || c.field(k).isEmpty())
                        continue;
                    int g = 0;
                    if (!kyFeInt(c.field(k), &g))
                        return fail(c, QStringLiteral("SPC1 with a bad grid id"));
                    ids << g;
                }
            }
            for (QChar d : comp)
                if (d < QLatin1Char('1') || d > QLatin1Char('6'))
                    return fail(c, QStringLiteral("SPC1 with a bad component"));
            for (int g : ids)
                for (QChar d : comp)
                    boundaries.insert(sid, Fixed{g, d.digitValue(), 0.0});
        } else if (n == QLatin1String("SPC") || n == QLatin1String("SPCD")) {
            int sid = 0;
            if (!kyFeInt(c.field(0), &sid))
                return fail(c, n + QStringLiteral(" without a set id"));
            for (int k : {1, 4}) {
                int g = 0;
                if (c.field(k).isEmpty())
                    continue;
                double value = 0;
                if (!kyFeInt(c.field(k), &g) || (!c.field(k + 2).isEmpty() && !kyFeReal(c.field(k + 2), &value)))
                    return fail(c, n + QStringLiteral(" with a bad field"));
                for (QChar d : c.field(k + 1)) {
                    if (d < QLatin1Char('1') || d > QLatin1Char('6'))
                        return fail(c, n + QStringLiteral(" with a bad component"));
                    (n == QLatin1String("SPC") ? boundaries : enforced).insert(sid, Fixed{g, d.digitValue(), value});
                }
            }
        } else if (n == QLatin1String("SPCADD")) {
            int sid = 0;
            if (!addedSets(c, &sid, spcAdds))
                return fail(c, QStringLiteral("SPCADD with a bad set id"));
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
            for (int a = 0; a < 3; ++a)
                if (f * v[a] != 0)
                    loads.insert(sid, QStringLiteral("%1, %2, %3").arg(g).arg(a + 1).arg(number(f * v[a])));
        } else if (n == QLatin1String("MPC")) {
            int sid = 0;
            if (!kyFeInt(c.field(0), &sid))
                return fail(c, QStringLiteral("MPC without a set id"));
            // Terms: fields 1-3 and 4-6 of the first line, then 1-3 and 4-6
            // of every continuation line (its field 0 blank).
            QVector<Term> eq;
            for (int line = 0; line * 8 < c.fields.size(); ++line)
                for (int start : {1, 4}) {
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
            if (!addedSets(c, &sid, mpcAdds))
                return fail(c, QStringLiteral("MPCADD with a bad set id"));
        } else if (n == QLatin1String("RBE2")) {
            int eid = 0, gn = 0;
            if (!kyFeInt(c.field(0), &eid) || !kyFeInt(c.field(1), &gn))
                return fail(c, QStringLiteral("RBE2 with a bad field"));
            const QString cm = c.field(2);
            QVector<int> members;
            for (int k = 3; k < c.fields.size(); ++k) {
                if (k % 8 == 0 || c.field(k).isEmpty())
                    continue;
                int g = 0;
                if (!kyFeInt(c.field(k), &g))
                    break; // a thermal expansion coefficient ends the list
                members << g;
            }
            if (cm == QLatin1String("123456")) {
                rigidBodies.append({gn, members});
            } else {
                for (QChar d : cm)
                    if (d < QLatin1Char('1') || d > QLatin1Char('3'))
                        return fail(c, QStringLiteral("unsupported card RBE2 with components %1 (only 123456 or "
                                                      "translations)")
                                           .arg(cm));
                for (int m : members)
                    for (QChar d : cm)
                        rbeEquations.append({Term{m, d.digitValue(), 1.0}, Term{gn, d.digitValue(), -1.0}});
            }
        } else if (n == QLatin1String("PARAM")) {
            continue;
        } else {
            return fail(c, QStringLiteral("unsupported card %1").arg(n));
        }
    }

    if (grids.isEmpty() || shells.isEmpty()) {
        error = QStringLiteral("the deck holds no grids or no shell elements");
        return false;
    }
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

    QByteArray& o = text;
    o += "*HEADING\nrun deck translated for CalculiX\n*NODE, NSET=NALL\n";
    for (auto it = grids.constBegin(); it != grids.constEnd(); ++it) {
        o += QStringLiteral("%1, %2, %3, %4\n")
                 .arg(it.key())
                 .arg(number(it->x[0]), number(it->x[1]), number(it->x[2]))
                 .toLatin1();
        gridIds << it.key();
    }
    // Elements by property, so that each property gets one section.
    QMap<int, QVector<const Shell*>> byProperty;
    for (const Shell& s : shells)
        byProperty[s.pid] << &s;
    for (auto it = byProperty.constBegin(); it != byProperty.constEnd(); ++it) {
        for (int count : {4, 3}) {
            QByteArray lines;
            for (const Shell* s : it.value()) {
                if (s->nodes.size() != count)
                    continue;
                lines += QByteArray::number(s->id);
                for (int g : s->nodes)
                    lines += ", " + QByteArray::number(g);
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

    // Multipoint constraints of the selected set (through MPCADD).
    QVector<QVector<Term>> equations = rbeEquations;
    if (deck.mpcSet != 0) {
        const QSet<int> sets = setClosure(deck.mpcSet, mpcAdds);
        for (auto it = mpcs.constBegin(); it != mpcs.constEnd(); ++it)
            if (sets.contains(it.key()))
                equations << it.value();
    }
    for (const QVector<Term>& eq : equations) {
        o += "*EQUATION\n" + QByteArray::number(eq.size()) + "\n";
        for (int k = 0; k < eq.size(); ++k) {
            o += QByteArray::number(eq[k].grid) + ", " + QByteArray::number(eq[k].component) + ", "
                + number(eq[k].coefficient).toLatin1();
            o += (k % 4 == 3 || k + 1 == eq.size()) ? "\n" : ", ";
        }
    }
    for (int r = 0; r < rigidBodies.size(); ++r) {
        o += "*NSET, NSET=RB" + QByteArray::number(r + 1) + "\n";
        for (int m : rigidBodies[r].members)
            o += QByteArray::number(m) + "\n";
        o += "*RIGID BODY, NSET=RB" + QByteArray::number(r + 1) + ", REF NODE="
            + QByteArray::number(rigidBodies[r].reference) + "\n";
    }

    // Constrained dofs: the grids' own, those of the selected SPC set and the
    // sets it adds; an SPCD of the selected load set gives a dof its value.
    QMap<QPair<int, int>, double> fixedDofs;
    for (auto it = grids.constBegin(); it != grids.constEnd(); ++it)
        for (QChar d : it->ps)
            fixedDofs.insert({it.key(), d.digitValue()}, 0.0);
    if (deck.spcSet != 0)
        for (int set : setClosure(deck.spcSet, spcAdds))
            for (const Fixed& b : boundaries.values(set))
                fixedDofs.insert({b.grid, b.dof}, b.value);
    if (deck.loadSet != 0)
        for (const Fixed& b : enforced.values(deck.loadSet))
            fixedDofs.insert({b.grid, b.dof}, b.value);
    o += "*STEP\n*STATIC\n*BOUNDARY\n";
    for (auto it = fixedDofs.constBegin(); it != fixedDofs.constEnd(); ++it)
        if (grids.contains(it.key().first)) // THRU ranges may hold gaps
            o += QStringLiteral("%1, %2, %2, %3\n").arg(it.key().first).arg(it.key().second).arg(number(it.value())).toLatin1();
    if (deck.loadSet != 0) {
        const QList<QString> l = loads.values(deck.loadSet);
        if (!l.isEmpty()) {
            o += "*CLOAD\n";
            for (const QString& line : l)
                o += line.toLatin1() + "\n";
        }
    }
    o += "*NODE PRINT, NSET=NALL\nU\n*END STEP\n";
    return true;
}
