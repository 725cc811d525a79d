#include "resgenMeshes.h"

#include <QDataStream>
#include <QFile>

#include <cmath>
#include <map>
#include <tuple>
#include <vector>

namespace resgen {
namespace {

const double kPi = 3.14159265358979323846;

struct V {
    double x = 0, y = 0, z = 0;
};
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V operator*(double s, V a) { return {s * a.x, s * a.y, s * a.z}; }
V cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V unit(V a)
{
    const double l = std::sqrt(dot(a, a));
    return l > 0 ? (1.0 / l) * a : a;
}

struct Tri {
    V a, b, c;
};

// A ring is a closed loop of points running counter-clockwise about the
// direction in which the rings follow each other.
using Ring = std::vector<V>;

enum class CapKind { Open, Apex, Polygon };
struct Cap {
    CapKind kind = CapKind::Open;
    V apex;
};
Cap open() { return {CapKind::Open, {}}; }
Cap apex(V p) { return {CapKind::Apex, p}; }
Cap polygon() { return {CapKind::Polygon, {}}; }

class Mesh
{
public:
    // Bands between consecutive rings (2 n facets each) and the two end caps:
    // an apex fan (n facets), a fan over a convex ring (n - 2) or nothing.
    // With the ring orientation above every facet faces outwards.
    void sweep(const std::vector<Ring>& rings, Cap start, Cap end)
    {
        const size_t n = rings.front().size();
        for (size_t r = 0; r + 1 < rings.size(); ++r) {
            const Ring& a = rings[r];
            const Ring& b = rings[r + 1];
            for (size_t j = 0; j < n; ++j) {
                const size_t k = (j + 1) % n;
                add(a[j], a[k], b[k]);
                add(a[j], b[k], b[j]);
            }
        }
        const Ring& first = rings.front();
        const Ring& last = rings.back();
        for (size_t j = 0; j < n; ++j) {
            const size_t k = (j + 1) % n;
            if (start.kind == CapKind::Apex)
                add(start.apex, first[k], first[j]);
            if (end.kind == CapKind::Apex)
                add(end.apex, last[j], last[k]);
        }
        for (size_t j = 1; j + 1 < n; ++j) {
            if (start.kind == CapKind::Polygon)
                add(first[0], first[j + 1], first[j]);
            if (end.kind == CapKind::Polygon)
                add(last[0], last[j], last[j + 1]);
        }
    }

    void add(V a, V b, V c) { tris.push_back({a, b, c}); }

    // Number of directed edges whose reverse no facet uses.
    int openEdges() const
    {
        using Key = std::tuple<float, float, float, float, float, float>;
        std::map<Key, int> edges;
        auto key = [](V p, V q) {
            return Key(float(p.x), float(p.y), float(p.z), float(q.x), float(q.y), float(q.z));
        };
        for (const Tri& t : tris) {
            ++edges[key(t.a, t.b)];
            ++edges[key(t.b, t.c)];
            ++edges[key(t.c, t.a)];
        }
        int open = 0;
        for (const auto& e : edges) {
            const Key& k = e.first;
            const Key rev(std::get<3>(k), std::get<4>(k), std::get<5>(k), std::get<0>(k),
                          std::get<1>(k), std::get<2>(k));
            auto it = edges.find(rev);
            if (it == edges.end() || it->second != e.second || e.second != 1)
                ++open;
        }
        return open;
    }

    // Signed volume; positive when the facets of a closed mesh face outwards.
    double volume() const
    {
        double v = 0;
        for (const Tri& t : tris)
            v += dot(t.a, cross(t.b, t.c)) / 6.0;
        return v;
    }

    bool write(const QString& path, const QString& name) const
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        QByteArray header = QByteArray("STL binary fixture shape ") + name.toLatin1();
        header = header.leftJustified(80, ' ', true);
        f.write(header);
        QDataStream out(&f);
        out.setByteOrder(QDataStream::LittleEndian);
        out.setFloatingPointPrecision(QDataStream::SinglePrecision);
        out << quint32(tris.size());
        // The shapes are modelled in the glyph's own frame (axis along y). The
        // mesh loader stores a file point (x, y, z) at (y, z, x), so each point
        // is written as (z, x, y) to land where it was modelled.
        for (const Tri& t : tris) {
            const V n = unit(cross(t.b - t.a, t.c - t.a));
            for (V p : {n, t.a, t.b, t.c})
                out << float(p.z) << float(p.x) << float(p.y);
            out << quint16(0);
        }
        return out.status() == QDataStream::Ok && f.error() == QFileDevice::NoError;
    }

    std::vector<Tri> tris;
};

// Ring of n points of radius r about the y axis at height y, counter-clockwise
// seen from +y. phase turns the ring (radians).
Ring ringY(double r, double y, int n, double phase = 0)
{
    Ring ring;
    for (int j = 0; j < n; ++j) {
        const double t = phase + 2 * kPi * j / n;
        ring.push_back({r * std::sin(t), y, r * std::cos(t)});
    }
    return ring;
}

// Surface of revolution about the y axis. profile holds (radius, height)
// pairs from the lower end to the upper end; both ends close on the axis.
void revolve(Mesh& m, const std::vector<std::pair<double, double>>& profile, double yStart,
             double yEnd, int n, double phase = 0)
{
    std::vector<Ring> rings;
    for (const auto& rp : profile)
        rings.push_back(ringY(rp.first, rp.second, n, phase));
    m.sweep(rings, apex({0, yStart, 0}), apex({0, yEnd, 0}));
}

// Box between two corners, its rings following the x axis.
void box(Mesh& m, V lo, V hi)
{
    // Counter-clockwise about +x: (y, z) corners in the order of the (u, v)
    // frame with u = y, v = z.
    auto ring = [&](double x) {
        return Ring{{x, lo.y, lo.z}, {x, hi.y, lo.z}, {x, hi.y, hi.z}, {x, lo.y, hi.z}};
    };
    m.sweep({ring(lo.x), ring(hi.x)}, polygon(), polygon());
}

// Shapes drawn at the start of a fixture glyph extend along +y from the
// surface of the part, shapes at the end along -y. One unit is 37 times the
// glyph size the scene chooses.

Mesh fastenerHead()  // hexagon head with chamfered edges
{
    const double r = 0.03, h = 0.02;
    Mesh m;
    revolve(m, {{0.85 * r, 0}, {r, 0.15 * h}, {r, 0.85 * h}, {0.85 * r, h}}, 0, h, 6);
    return m;
}

Mesh fastenerHeadHighlight()  // domed outline of a head
{
    const double r = 0.03, h = 0.022;
    Mesh m;
    revolve(m,
            {{r, 0},
             {r, 0.4 * h},
             {0.97 * r, 0.55 * h},
             {0.9 * r, 0.7 * h},
             {0.76 * r, 0.84 * h},
             {0.54 * r, 0.94 * h},
             {0.28 * r, 0.99 * h}},
            0, h, 12);
    return m;
}

Mesh fastenerNut()  // hexagon nut on a washer
{
    const double rn = 0.026, hn = 0.018, rw = 0.032, hw = 0.005;
    const double y0 = -(hn + hw);
    Mesh m;
    revolve(m,
            {{0.85 * rn, y0},
             {rn, y0 + 0.15 * hn},
             {rn, y0 + 0.85 * hn},
             {0.85 * rn, -hw},
             {0.95 * rw, -hw},
             {rw, -0.5 * hw},
             {rw, 0}},
            y0, 0, 6);
    return m;
}

Mesh fastenerNutHighlight()  // flat cone behind the nut
{
    const double r = 0.03, h = 0.026;
    Mesh m;
    revolve(m, {{r, -0.1 * h}}, -h, 0, 9);
    return m;
}

Mesh rivetHead()  // low round head
{
    Mesh m;
    revolve(m, {{0.022, 0}}, 0, 0.012, 12);
    return m;
}

Mesh rivetTail()  // upset tail
{
    const double r = 0.018, h = 0.01;
    Mesh m;
    revolve(m, {{r, -h}, {r, 0}}, -h, 0, 6, kPi / 6);
    return m;
}

Mesh clampPad(bool atStart)  // square jaw with its screw point outwards
{
    const double r = 0.025 * std::sqrt(2.0), h = 0.012, tip = 0.01;
    Mesh m;
    if (atStart)
        m.sweep({ringY(r, 0, 4, kPi / 4), ringY(r, h, 4, kPi / 4)}, polygon(),
                apex({0, h + tip, 0}));
    else
        m.sweep({ringY(r, -h, 4, kPi / 4), ringY(r, 0, 4, kPi / 4)}, apex({0, -h - tip, 0}),
                polygon());
    return m;
}

Mesh probeTip()  // pointed pin; its open base rests on the part
{
    Mesh m;
    m.sweep({ringY(0.01, 0, 41)}, open(), apex({0, 0.05, 0}));
    return m;
}

Mesh probeBall()
{
    const double rs = 0.015;
    std::vector<std::pair<double, double>> profile;
    for (int k = 1; k <= 5; ++k) {
        const double a = kPi * k / 6;  // from the lower pole
        profile.push_back({rs * std::sin(a), -rs - rs * std::cos(a)});
    }
    Mesh m;
    revolve(m, profile, -2 * rs, 0, 12);
    return m;
}

Mesh swirlBody()  // twisted fluted bit, open where it meets the stem
{
    const int n = 29, rings = 30;
    const double len = 0.1, a = 0.012, b = 0.006, turns = 2.0;
    std::vector<Ring> rs;
    for (int i = 0; i < rings; ++i) {
        const double s = double(i) / (rings - 1);
        const double y = len * s;
        const double taper = s < 0.85 ? 1.0 : 1.0 - 0.85 * (s - 0.85) / 0.15;
        const double alpha = 2 * kPi * turns * s;
        Ring ring;
        for (int j = 0; j < n; ++j) {
            const double t = 2 * kPi * j / n;
            // Ellipse in the (u, v) = (z, x) frame, turned by alpha about +y.
            const double eu = taper * a * std::cos(t), ev = taper * b * std::sin(t);
            const double u = eu * std::cos(alpha) - ev * std::sin(alpha);
            const double v = eu * std::sin(alpha) + ev * std::cos(alpha);
            ring.push_back({v, y, u});
        }
        rs.push_back(ring);
    }
    Mesh m;
    m.sweep(rs, open(), polygon());
    return m;
}

Mesh swirlCoil()  // helical coil, kept below the surface plane y = 0
{
    const int n = 17, rings = 386;
    const double rc = 0.018, rt = 0.0035, len = 0.05, turns = 4.0;
    const double total = 2 * kPi * turns;
    const double dy = -len / total;  // height change per radian
    std::vector<Ring> rs;
    for (int i = 0; i < rings; ++i) {
        const double phi = total * i / (rings - 1);
        const V c{rc * std::sin(phi), dy * phi - rt, rc * std::cos(phi)};
        const V tangent = unit({rc * std::cos(phi), dy, -rc * std::sin(phi)});
        const V u = unit({std::sin(phi), 0, std::cos(phi)});  // radial, normal to the tangent
        const V v = cross(tangent, u);
        Ring ring;
        for (int j = 0; j < n; ++j) {
            const double t = 2 * kPi * j / n;
            ring.push_back(c + (rt * std::cos(t)) * u + (rt * std::sin(t)) * v);
        }
        rs.push_back(ring);
    }
    auto center = [&](int i) {
        const double phi = total * i / (rings - 1);
        return V{rc * std::sin(phi), dy * phi - rt, rc * std::cos(phi)};
    };
    Mesh m;
    m.sweep(rs, apex(center(0)), apex(center(rings - 1)));
    return m;
}

Mesh blackFixHead()
{
    const double r = 0.026, h = 0.014;
    Mesh m;
    revolve(m, {{r, 0}, {r, 0.5 * h}, {0.6 * r, h}}, 0, h, 8);
    return m;
}

Mesh blackFixTail()
{
    const double r = 0.024, h = 0.012;
    Mesh m;
    revolve(m, {{0.6 * r, -h}, {r, -0.6 * h}, {r, 0}}, -h, 0, 14);
    return m;
}

Mesh crossMarker()  // two crossed bars
{
    const double l = 0.03, w = 0.004;
    Mesh m;
    box(m, {-l, -w, -w}, {l, w, w});
    box(m, {-w, -w, -l}, {w, w, l});
    return m;
}

} // namespace

QList<MeshReport> writeFixtureShapes(const QString& dir)
{
    struct Item {
        const char* name;
        Mesh mesh;
    };
    const std::vector<Item> items = {
        {"blackfix0.stl", blackFixHead()},     {"blackfix2.stl", blackFixTail()},
        {"clamp0.stl", clampPad(true)},        {"clamp2.stl", clampPad(false)},
        {"cross.stl", crossMarker()},          {"fastener0.stl", fastenerHead()},
        {"fastener1.stl", fastenerHeadHighlight()}, {"fastener2.stl", fastenerNut()},
        {"fastener3.stl", fastenerNutHighlight()},  {"probe0.stl", probeTip()},
        {"probe2.stl", probeBall()},           {"rivet0.stl", rivetHead()},
        {"rivet2.stl", rivetTail()},           {"swirl0.stl", swirlBody()},
        {"swirl2.stl", swirlCoil()},
    };
    QList<MeshReport> reports;
    for (const Item& item : items) {
        MeshReport r;
        r.name = QString::fromLatin1(item.name);
        r.facets = int(item.mesh.tris.size());
        r.openEdges = item.mesh.openEdges();
        const bool outwards = r.openEdges > 0 || item.mesh.volume() > 0;
        r.ok = outwards && item.mesh.write(dir + "/" + r.name, r.name);
        reports.push_back(r);
    }
    return reports;
}

} // namespace resgen
