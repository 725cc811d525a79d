// The scene's diameter groups and the fastener-hole links file.

#include "kyNetScene.h"

#include "kyHoleTerm.h"

#include "common/kyCounted.h"
#include "common/kyErrorTexts.h"
#include "common/kyInputFile.h"
#include "common/kyLocal8Bit.h"
#include "common/kyMainServices.h"
#include "common/kyNumberText.h"
#include "common/kyPassedOver.h"
#include "common/kyTextLines.h"


#include <algorithm>
#include <cmath>

namespace {
constexpr float groupTolerance = 1e-5f;
} // namespace

int compareHolesByDiameter(const kyHoleTerm* a, const kyHoleTerm* b)
{
    if (a->size < b->size)
        return -1;
    if (a->size > b->size)
        return 1;
    return 0;
}

int kyNetScene::diameterGroupIndex(float diameter) const
{
    for (int i = 0; i < diameterGroups.size(); ++i)
        if (std::fabs(diameterGroups.at(i).diameter - diameter) < groupTolerance)
            return i;
    return -1;
}

bool kyNetScene::holeSizeHidden(float size) const
{
    for (int g = 0; g < diameterGroups.size(); ++g)
        if (std::fabs(diameterGroups[g].diameter - size) < 1e-5f)
            return g < diameterGroupsVisible.size() && !diameterGroupsVisible[g];
    return false;
}

int kyNetScene::diameterGroupIndexForText(float diameter) const
{
    const int exact = diameterGroupIndex(diameter);
    if (exact >= 0)
        return exact;
    // Files written with six significant digits hold the diameter rounded to
    // a relative 5e-6 at most: take the nearest group within that.
    int best = -1;
    float bestDistance = 0.0f;
    for (int i = 0; i < diameterGroups.size(); ++i) {
        const float g = diameterGroups.at(i).diameter;
        const float d = std::fabs(g - diameter);
        if (d <= 5.0e-6f * std::fabs(g) * 1.0001f + 1e-12f && (best < 0 || d < bestDistance)) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

void kyNetScene::addHoleToDiameterGroup(kyHoleTerm* hole)
{
    // Groups are kept in ascending diameter and their hole lists in ascending
    // index, as createDiameterGroups makes them, so that taking a hole out
    // and putting it back gives the groups they were.
    const int i = holes.indexOf(hole);
    const int g = diameterGroupIndex(hole->size);
    if (g < 0) {
        // A new group takes the default fastener the hole carries (a hole
        // put back after a delete); a hole that left another group carries
        // none.
        kyDiameterGroup group;
        group.diameter = hole->size;
        group.defaultFastenerName = hole->defaultFastenerName();
        group.holeIndices.append(i);
        int at = 0;
        while (at < diameterGroups.size() && diameterGroups.at(at).diameter < hole->size)
            ++at;
        diameterGroups.insert(at, group);
        diameterGroupsVisible.insert(qMin(at, int(diameterGroupsVisible.size())), true);
        return;
    }
    kyDiameterGroup group = diameterGroups.at(g);
    int at = group.holeIndices.size();
    while (at > 0 && group.holeIndices.at(at - 1) > i)
        --at;
    group.holeIndices.insert(at, i);
    diameterGroups[g] = group;
    hole->setDefaultFastenerName(group.defaultFastenerName);
}

void kyNetScene::removeHoleFromDiameterGroup(kyHoleTerm* hole)
{
    const int g = diameterGroupIndex(hole->size);
    if (g < 0)
        return;
    const int i = holes.indexOf(hole);
    kyDiameterGroup group = diameterGroups.at(g);
    const int k = group.holeIndices.indexOf(i);
    if (k >= 0) {
        group.holeIndices.remove(k);
        hole->setDefaultFastenerName(QString());
    }
    if (group.holeIndices.isEmpty()) {
        diameterGroups.remove(g);
        if (g < diameterGroupsVisible.size())
            diameterGroupsVisible.remove(g);
    } else {
        diameterGroups[g] = group;
    }
}

void kyNetScene::createDiameterGroups()
{
    QVector<int> order(holes.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        return compareHolesByDiameter(holes.at(a), holes.at(b)) < 0;
    });
    for (int i : order) {
        kyHoleTerm* h = holes.at(i);
        if (diameterGroups.isEmpty()
            || std::fabs(h->size - diameterGroups.last().diameter) >= groupTolerance) {
            kyDiameterGroup group;
            group.diameter = h->size;
            group.holeIndices.append(i);
            diameterGroups.append(group);
        } else {
            diameterGroups.last().holeIndices.append(i);
        }
        h->setDefaultFastenerName(diameterGroups.last().defaultFastenerName);
    }
    for (int g = 0; g < diameterGroups.size(); ++g)
        diameterGroupsVisible.append(true);
}

void kyNetScene::applyDefaultFastenerNames()
{
    for (const kyDiameterGroup& group : diameterGroups)
        for (int k : group.holeIndices)
            if (kyHoleTerm* h = holeAt(k))
                h->setDefaultFastenerName(group.defaultFastenerName);
}

bool kyNetScene::allHolesHaveDefaultFasteners() const
{
    if (diameterGroups.isEmpty())
        return holes.isEmpty();
    int count = 0;
    for (const kyDiameterGroup& group : diameterGroups) {
        if (!fixtureLibrary.findByName(group.defaultFastenerName))
            return false;
        count += group.holeIndices.size();
    }
    return count == holes.size();
}

QByteArray kyNetScene::diameterGroupsBytes() const
{
    QString body;
    int n = 0;
    for (const kyDiameterGroup& group : diameterGroups) {
        if (group.defaultFastenerName.isEmpty())
            continue;
        body += kyShortestFloatText(group.diameter) + "   " + group.defaultFastenerName + "\r\n";
        ++n;
    }
    QString text = QStringLiteral("numLinks=%1\r\n").arg(n);
    if (n > 0)
        text += QStringLiteral("Hole diameter  / Fastener name\r\n") + body;
    return kyToLocal8Bit(text);
}

int kyNetScene::readDiameterGroups(const QString& fileName)
{
    if (fileName.isEmpty())
        return 1;
    QByteArray bytes;
    if (kyInputFile::readAll(fileName, kyInputFile::linksFileBytes, bytes, &lastReadError) != kyInputFile::Ok)
        return 1;
    // Every byte counts: a NUL must not end the text early.
    const QString text = kyFromLocal8Bit(bytes.constData(), bytes.size());
    bytes.clear();
    // Lines end at CR or LF; empty lines do not count. They are counted
    // first, then read one by one.
    int lineCount = 0;
    QStringRef line;
    for (kyTextLines count(text); count.next(line);)
        if (!line.isEmpty())
            ++lineCount;
    kyTextLines lines(text);
    auto nextLine = [&lines, &line]() {
        while (lines.next(line))
            if (!line.isEmpty())
                return true;
        return false;
    };
    if (!nextLine()) {
        lastReadError = QStringLiteral("%1: the file is empty; it has no \"numLinks\" line").arg(shownPath(fileName));
        return 4;
    }
    // The writer always starts with the count: a file without it is no links
    // file, and reading it as none would drop every name in silence.
    if (!line.contains(QLatin1String("numLinks"))) {
        lastReadError = QStringLiteral("%1: the first line is not the \"numLinks\" line").arg(shownPath(fileName));
        return 4;
    }
    const QVector<QStringRef> countParts = line.split('=', Qt::SkipEmptyParts);
    const qint64 n = countParts.isEmpty() ? 0 : countParts.last().trimmed().toInt();
    // Every line is matched first; the groups change only when the file holds
    // all the lines it announces. The count is bounded by the lines present
    // (in 64 bits: 2 + n overflows an int).
    if (n < 0 || (n > 0 && n > qint64(lineCount) - 2)) {
        lastReadError = QStringLiteral("%1: \"numLinks\" announces %2, the file holds %3 after its header")
                            .arg(shownPath(fileName))
                            .arg(counted(n, QStringLiteral("link")))
                            .arg(counted(std::max(0, lineCount - 2), QStringLiteral("line")));
        return 4;
    }
    nextLine(); // the header, whatever it says
    // The last name a group is given is its name.
    QHash<int, QString> names;
    kyPassedOver passedOver(fileName,
                            QStringLiteral("line (no diameter of a hole and one fastener name, or beyond the "
                                           "announced count)"),
                            QStringLiteral("lines (no diameter of a hole and one fastener name, or beyond the "
                                           "announced count)"));
    for (qint64 i = 0; nextLine(); ++i) {
        const QString shown = QStringLiteral("\"%1\"").arg(line.trimmed().left(80).toString());
        // Lines after the announced ones are no links either.
        if (i >= n) {
            passedOver.add(shown);
            continue;
        }
        const QVector<QStringRef> parts = kyTextLines::tokens(line);
        // A name with a NUL names no prototype.
        bool ok = parts.size() == 2 && !parts.at(1).contains(QChar(0));
        float d = 0.0f;
        ok = ok && kyReadFinite(parts.at(0), &d);
        const int g = ok ? diameterGroupIndexForText(d) : -1;
        if (g >= 0)
            names.insert(g, parts.at(1).toString());
        else
            passedOver.add(shown);
    }
    passedOver.report();
    for (auto it = names.constBegin(); it != names.constEnd(); ++it) {
        kyDiameterGroup group = diameterGroups.at(it.key());
        group.defaultFastenerName = it.value();
        diameterGroups[it.key()] = group;
        for (int k : group.holeIndices)
            if (kyHoleTerm* h = holeAt(k))
                h->setDefaultFastenerName(it.value());
    }
    return 0;
}
