// The initial-gap and gap files of a net.

#include "kyCalcNet.h"

#include "kyCalcNetTokens.h"
#include "kyComplexNode.h"
#include "kyContactModel.h"
#include "kyGapFileLayout.h"
#include "kySubArea.h"

#include "common/kyInputFile.h"
#include "common/kyMainServices.h"
#include "common/kySafeFileWriter.h"
#include "common/kySessionLog.h"

#include <QHash>

#include <cstring>

int kyCalcNet::readInitialGap(const QString& fileName, void (*progress)(int, int))
{
    lastReadError.clear();
    QByteArray bytes;
    QString why;
    if (kyInputFile::readAll(fileName, kyInputFile::netFileBytes, bytes, &why) != kyInputFile::Ok) {
        sessionLog.writeLine(why);
        lastReadError = why;
        return 1;
    }
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    // The lines end at line feeds; carriage returns are dropped. They are
    // taken one by one from the bytes (a list of every line would take many
    // times the file), and counted first for the progress.
    const char* const text = bytes.constData();
    const int size = bytes.size();
    // fileLine counts every line of the file, empty ones too, from 1.
    int fileLine = 0;
    auto nextLine = [text, size, &fileLine](int& at, QByteArray& line) {
        while (at < size) {
            const char* end = static_cast<const char*>(std::memchr(text + at, '\n', size_t(size - at)));
            const int stop = end ? int(end - text) : size;
            line = QByteArray(text + at, stop - at);
            at = stop + 1;
            ++fileLine;
            line.replace('\r', QByteArray());
            if (!line.isEmpty())
                return true;
        }
        return false;
    };
    int lineCount = 0;
    {
        QByteArray line;
        for (int at = 0; nextLine(at, line);)
            ++lineCount;
        fileLine = 0;
    }

    // Changes go to copies, committed only when the whole file was read.
    QVector<kyComplexNode> work = m_model->complexNodes;
    QVector<kySubArea> areas = m_model->subAreas;
    QVector<int> netAreas = subAreas;
    QHash<int, int> positionOf; // model sub-area index -> position in netAreas
    for (int i = 0; i < netAreas.size(); ++i)
        if (!positionOf.contains(netAreas.at(i)))
            positionOf.insert(netAreas.at(i), i);

    // findSubAreaPosition on the copies: the first position in this net's
    // list of a sub-area with the id that holds the node.
    auto findArea = [&](int id, int node) -> int {
        if (node < 0 || node >= work.size())
            return -1;
        int best = -1;
        for (int s : work.at(node).subAreas) {
            const auto it = positionOf.constFind(s);
            if (it == positionOf.constEnd())
                continue;
            const kySubArea& a = areas.at(s);
            if (a.id != id || !a.nodes.contains(node))
                continue;
            if (best < 0 || it.value() < best)
                best = it.value();
        }
        return best;
    };
    auto addNodeArea = [&](int node, int area) {
        if (node >= 0 && node < work.size() && area >= 0 && area < areas.size())
            work[node].subAreas.append(area);
    };
    // The pair is there already: M right after L, or a record joining them
    // (rows read in the opposite layer order put L after M).
    auto holdsPair = [](const kySubArea& a, int L, int M) {
        const int l = a.nodes.indexOf(L);
        if (l >= 0 && a.nodeAt(l + 1) == M)
            return true;
        for (const kyLayerGap& g : a.gaps)
            if (g.node1 == L && g.node2 == M)
                return true;
        return false;
    };
    auto setDisplacement = [&](int node, float d) {
        work[node].displacement = work.at(node).normal * d;
    };

    if (progress)
        progress(0, 0);
    int subAreaId = -1;
    int part1 = -1;
    int part2 = -1;
    kyCalcNetTokens t;
    QByteArray line;
    int at = 0;
    for (int i = 0; nextLine(at, line); ++i) {
        if (progress)
            progress(2, int(qint64(i) * 255 / lineCount));
        t.split(line);
        const int n = t.count();
        if (n < 2)
            continue;
        if (t.contains(0, "SubAreaId")) {
            subAreaId = t.toInt(1);
            continue;
        }
        if (t.contains(0, "PartId1")) {
            part1 = t.toInt(1);
            continue;
        }
        if (t.contains(0, "PartId2")) {
            part2 = t.toInt(1);
            continue;
        }
        auto fail = [&](int code, const QString& why) {
            if (progress)
                progress(1, 0);
            lastReadError = QStringLiteral("Gap file ") + shownPath(fileName) + QStringLiteral(", line %1: ").arg(fileLine) + why;
            sessionLog.writeLine(lastReadError);
            return code;
        };
        if (n < 3)
            return fail(3, QStringLiteral("a data row of fewer than three values"));
        for (int k = n >= 5 ? n - 3 : n - 1; k < n; ++k)
            if (t.nonFinite(k))
                return fail(3, QStringLiteral("the value \"%1\" is no finite number")
                                   .arg(QString::fromLatin1(t.data(k), t.length(k))));
        const int id1 = t.toInt(0);
        const int id2 = t.toInt(1);
        const float g0 = t.toFloat(n - 1);
        const bool full = n >= 5;
        const float d1 = full ? t.toFloat(n - 3) : 0.0f;
        const float d2 = full ? t.toFloat(n - 2) : 0.0f;
        const float gap = full ? d1 + g0 - d2 : -1.0f;
        const int L = findNetNode(part1, id1);
        const int M = findNetNode(part2, id2);
        if (L < 0 || M < 0)
            return fail(7, QStringLiteral("node %1 or %2 is not in the net").arg(id1).arg(id2));

        const int pa = findArea(subAreaId, L);
        if (pa >= 0) {
            kySubArea& A = areas[netAreas.at(pa)];
            if (holdsPair(A, L, M)) {
                A.setPairGap(L, M, gap, false);
                A.setPairGap(L, M, g0, true);
                if (full) {
                    setDisplacement(L, d1);
                    setDisplacement(M, d2);
                }
            } else {
                A.appendNode(M);
                A.appendPartId(part2);
                A.gaps.append(kyLayerGap{L, M, gap, g0});
                addNodeArea(M, A.index);
            }
            continue;
        }
        const int pb = findArea(subAreaId, M);
        if (pb >= 0) {
            kySubArea& B = areas[netAreas.at(pb)];
            if (holdsPair(B, L, M)) {
                B.setPairGap(L, M, gap, false);
                B.setPairGap(L, M, g0, true);
                if (full) {
                    setDisplacement(L, d1);
                    setDisplacement(M, d2);
                }
            } else {
                B.appendNode(L);
                B.appendPartId(part1);
                B.gaps.append(kyLayerGap{L, M, gap, g0});
                addNodeArea(L, B.index);
            }
            continue;
        }
        kySubArea s;
        s.nodes = {L, M};
        s.parts = {part1, part2};
        s.gaps.append(kyLayerGap{L, M, gap, g0});
        s.net = this;
        s.id = subAreaId;
        s.index = areas.size();
        areas.append(s);
        positionOf.insert(s.index, netAreas.size());
        netAreas.append(s.index);
        addNodeArea(L, s.index);
        addNodeArea(M, s.index);
        if (full) {
            setDisplacement(L, d1);
            setDisplacement(M, d2);
        }
    }
    // The calculation-outdated flag is left as it is: a file whose rows
    // carry displacements (the system's own gap files among them) is no
    // computed result of the current model.
    m_model->complexNodes = work;
    m_model->subAreas = areas;
    subAreas = netAreas;
    if (progress)
        progress(1, 0);
    return 0;
}

QString kyCalcNet::gapFileName(const QString& prefix, bool initial, bool text) const
{
    return prefix + (initial ? QStringLiteral("_initgap_net") : QStringLiteral("_net")) + QString::number(m_index)
           + (text ? QStringLiteral(".txt") : QStringLiteral(".dat"));
}

QByteArray kyCalcNet::gapFileContent(bool initial) const
{
    if (!m_gapLayout)
        m_gapLayout.reset(new kyGapFileLayout);
    return m_gapLayout->content(*this, initial);
}

QByteArray kyCalcNet::gapFileContent(const std::function<float(int area, int layer)>& value) const
{
    if (!m_gapLayout)
        m_gapLayout.reset(new kyGapFileLayout);
    return m_gapLayout->content(*this, value);
}

bool kyCalcNet::writeGap(const QString& prefix, bool initial, bool text) const
{
    // Written whole: a short write (a full disk) leaves the previous file.
    return kySafeFileWriter::writeFile(gapFileName(prefix, initial, text), gapFileContent(initial));
}
