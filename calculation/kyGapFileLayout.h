#pragma once
// The text of a net's gap file without its gap values: which layer pair each
// row reports and every byte around the values (headers, node ids,
// positions), kept from one write to the next. The layout is rebuilt when
// anything it was made from differs; every write compares all of it
// (node ids, parts, sub-area ids, positions, layer lists, part sets, fixed
// parts), so a kept layout always gives the bytes a fresh one would.

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <vector>

class kyCalcNet;

class kyGapFileLayout
{
public:
    // The gap file of the net: the current gap, or with initial the initial
    // gap, of every row.
    QByteArray content(const kyCalcNet& net, bool initial);
    // The same with the value of every row given by value(sub-area index in
    // the model's list, gap record of the sub-area). Once the layout is
    // current for the net (a call of either form made it so), calls on a net
    // that nobody changes only read, and may run on several threads at once.
    QByteArray content(const kyCalcNet& net, const std::function<float(int area, int layer)>& value);

    // How many times the layout was built (for tests).
    int buildCount() const { return m_builds; }

    // Appends v as QByteArray::number(double(v), 'g', 6) does.
    static void appendNumber(QByteArray& out, float v);

private:
    void makeKey(const kyCalcNet& net, std::vector<std::uint32_t>& key) const;
    void build(const kyCalcNet& net);

    // Everything the layout depends on, as the last build saw it.
    std::vector<std::uint32_t> m_key;
    bool m_built = false;
    int m_builds = 0;
    // The fixed bytes; row r's value follows the text up to rows[r].textEnd.
    QByteArray m_text;
    struct Row {
        int textEnd;
        int area;  // index in the model's sub-area list
        int layer; // gap record of the sub-area
    };
    std::vector<Row> m_rows;
};
