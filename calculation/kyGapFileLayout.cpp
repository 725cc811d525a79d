#include "kyGapFileLayout.h"

#include "kyCalcAssembly.h"
#include "kyCalcNet.h"
#include "kyComplexNode.h"
#include "kyContactModel.h"
#include "kyPartRecord.h"
#include "kySubArea.h"

#include "common/kyProjectDescription.h"

#include <QHash>
#include <QSet>

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

bool validArea(const kyContactModel& model, int s)
{
    return s >= 0 && s < model.subAreas.size();
}

} // namespace

namespace {

// Whether the finite float v lies exactly halfway between two numbers of six
// significant digits. Write v = M 2^e with M odd: v 10^k is a half-integer
// of six digits before the point only for k = -(e + 1), where it equals
// M / (2 5^(e+1)) (or M 5^-(e+1) / 2), so twice it is an integer in
// [2e5, 2e6).
bool halfwayAtSixDigits(float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const int biased = int((bits >> 23) & 0xffu);
    std::uint64_t M = bits & 0x7fffffu;
    int e = -149;
    if (biased != 0) {
        M |= 0x800000u;
        e = biased - 150;
    }
    if (M == 0)
        return false;
    while ((M & 1u) == 0) {
        M >>= 1;
        ++e;
    }
    const int j = e + 1;
    std::uint64_t twice = M;
    if (j >= 0) {
        if (j > 10) // 5^11 > 2^24 > M
            return false;
        std::uint64_t p = 1;
        for (int i = 0; i < j; ++i)
            p *= 5;
        if (M % p != 0)
            return false;
        twice = M / p;
    } else {
        if (j < -9) // 5^9 >= 2e6
            return false;
        for (int i = 0; i < -j; ++i)
            twice *= 5;
    }
    return twice >= 200000u && twice < 2000000u;
}

} // namespace

void kyGapFileLayout::appendNumber(QByteArray& out, float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    if (bits == 0) {
        // A closed gap: the commonest value by far.
        out += '0';
        return;
    }
    // std::to_chars gives the digits of %.6g, as Qt does, except that it
    // rounds an exact tie to even where Qt rounds it away from zero, and
    // that Qt writes -0 as "0"; those, infinities and NaN go through Qt.
    if ((bits & 0x7fffffffu) == 0 || !std::isfinite(v) || halfwayAtSixDigits(v)) {
        out += QByteArray::number(double(v), 'g', 6);
        return;
    }
    char text[32];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, double(v), std::chars_format::general, 6);
    out.append(text, int(r.ptr - text));
}

void kyGapFileLayout::makeKey(const kyCalcNet& net, std::vector<std::uint32_t>& key) const
{
    const kyContactModel& model = *net.model();
    const QVector<kyComplexNode>& all = model.complexNodes;
    key.clear();
    auto put = [&key](int v) { key.push_back(std::uint32_t(v)); };
    auto putFloat = [&key](float f) {
        std::uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        key.push_back(u);
    };
    put(model.assembly()->projectDescription().absoluteDisplacements ? 1 : 0);
    put(all.size());
    put(model.fixedParts.size());
    for (int p : model.fixedParts)
        put(p);
    // The calculation nodes, whose ids select the rows.
    put(net.nodes.size());
    for (int n : net.nodes) {
        put(n);
        if (n >= 0 && n < all.size()) {
            put(all.at(n).nodeId);
            put(all.at(n).partIndex);
        }
    }
    // Every sub-area of the net, the copies a further net took from the
    // default net included: they hold that net's gaps.
    put(net.subAreas.size());
    for (int i = 0; i < net.subAreas.size(); ++i) {
        const int s = net.subAreas.at(i);
        put(s);
        if (!validArea(model, s))
            continue;
        const kySubArea& area = model.subAreas.at(s);
        put(area.id);
        put(area.nodes.size());
        put(area.gaps.size());
        for (int n : area.nodes) {
            put(n);
            if (n < 0 || n >= all.size())
                continue;
            const kyComplexNode& c = all.at(n);
            put(c.nodeId);
            put(c.partIndex);
            put(c.subAreaId);
            putFloat(c.position.x);
            putFloat(c.position.y);
            putFloat(c.position.z);
        }
    }
    // The part sets, which order the layer pairs of each sub-area id.
    for (const kyPartRecord* r : model.partRecords) {
        if (!r || r->kind != kyPartRecord::SUBAREA)
            continue;
        put(r->number);
        put(r->members.size());
        for (int m : r->members)
            put(m);
    }
}

void kyGapFileLayout::build(const kyCalcNet& net)
{
    const kyContactModel& model = *net.model();
    const QVector<kyComplexNode>& all = model.complexNodes;
    ++m_builds;
    m_text.clear();
    m_rows.clear();

    QSet<int> calcIds;
    for (int n : net.calcNodeIndices())
        calcIds.insert(all.at(n).nodeId);
    // The rows that can be written, per sub-area id of their two nodes, in
    // the order of the sub-areas and their layers; each layer pair of an id
    // then takes its rows from that list in the same order.
    struct Candidate {
        const kyComplexNode* lower;
        const kyComplexNode* upper;
        int area;
        int layer;
    };
    const bool absolute = model.assembly()->projectDescription().absoluteDisplacements;
    QVector<int> ids;
    QSet<int> seenIds;
    QHash<int, QVector<Candidate>> rowsOf;
    for (int i = 0; i < net.subAreas.size(); ++i) {
        const int s = net.subAreas.at(i);
        if (!validArea(model, s))
            continue;
        const kySubArea& area = model.subAreas.at(s);
        if (!seenIds.contains(area.id)) {
            seenIds.insert(area.id);
            ids.append(area.id);
        }
        for (int j = 0; j + 1 < area.nodes.size() && j < area.gaps.size(); ++j) {
            const int r = area.nodes.at(j);
            const int tn = area.nodes.at(j + 1);
            if (r < 0 || r >= all.size() || tn < 0 || tn >= all.size())
                continue;
            const kyComplexNode& R = all.at(r);
            const kyComplexNode& T = all.at(tn);
            const bool rIn = calcIds.contains(R.nodeId) || model.fixedParts.contains(R.partIndex);
            const bool tIn = calcIds.contains(T.nodeId) || model.fixedParts.contains(T.partIndex);
            if (!rIn || (absolute && !tIn) || R.subAreaId != T.subAreaId)
                continue;
            rowsOf[R.subAreaId].append(Candidate{&R, &T, s, j});
        }
    }
    // The first part set of each number.
    QHash<int, const QVector<int>*> partSets;
    for (const kyPartRecord* r : model.partRecords)
        if (r && r->kind == kyPartRecord::SUBAREA && r->number >= 0 && !partSets.contains(r->number))
            partSets.insert(r->number, &r->members);

    // Numbers as QString::number gives them (the same digits in Latin-1).
    auto real = [this](float v) { appendNumber(m_text, v); };
    for (int S : ids) {
        const auto set = partSets.constFind(S);
        const auto found = rowsOf.constFind(S);
        if (set == partSets.constEnd() || found == rowsOf.constEnd())
            continue;
        const QVector<int>& members = *set.value();
        const QVector<Candidate>& rows = found.value();
        for (int k = 0; k + 1 < members.size(); ++k) {
            const int P = members.at(k);
            const int Q = members.at(k + 1);
            bool header = false;
            for (const Candidate& row : rows) {
                const kyComplexNode& R = *row.lower;
                const kyComplexNode& T = *row.upper;
                if (R.partIndex != P || T.partIndex != Q)
                    continue;
                if (!header) {
                    m_text += "SubAreaId = " + QByteArray::number(S) + "\r\nPartId1 = " + QByteArray::number(P)
                              + "\r\nPartId2 = " + QByteArray::number(Q) + "\r\n";
                    header = true;
                }
                m_text += QByteArray::number(R.nodeId);
                m_text += "  ";
                m_text += QByteArray::number(T.nodeId);
                m_text += ' ';
                for (const kyComplexNode* node : {&R, &T}) {
                    real(node->position.x);
                    m_text += "  ";
                    real(node->position.y);
                    m_text += "  ";
                    real(node->position.z);
                    m_text += "  ";
                }
                m_rows.push_back(Row{int(m_text.size()), row.area, row.layer});
                m_text += "\r\n";
            }
            if (header)
                m_text += "\r\n";
        }
    }
}

QByteArray kyGapFileLayout::content(const kyCalcNet& net, bool initial)
{
    const QVector<kySubArea>& areas = net.model()->subAreas;
    return content(net, [&areas, initial](int area, int layer) {
        const kyLayerGap& g = areas.at(area).gaps.at(layer);
        return initial ? g.initialGap : g.gap;
    });
}

QByteArray kyGapFileLayout::content(const kyCalcNet& net, const std::function<float(int area, int layer)>& value)
{
    std::vector<std::uint32_t> key;
    key.reserve(m_key.size());
    makeKey(net, key);
    if (!m_built || key != m_key) {
        build(net);
        m_key.swap(key);
        m_built = true;
    }
    QByteArray out;
    out.reserve(m_text.size() + int(m_rows.size()) * 14);
    int from = 0;
    for (const Row& row : m_rows) {
        out.append(m_text.constData() + from, row.textEnd - from);
        appendNumber(out, value(row.area, row.layer));
        from = row.textEnd;
    }
    out.append(m_text.constData() + from, m_text.size() - from);
    return out;
}
