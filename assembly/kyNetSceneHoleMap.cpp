// The scene's hole definitions file (hole map): reader and writer.

#include "kyNetScene.h"

#include "kyHoleTerm.h"

#include "common/kyErrorTexts.h"
#include "common/kyInputFile.h"
#include "common/kyLocal8Bit.h"
#include "common/kyMainServices.h"
#include "common/kyNumberText.h"
#include "common/kyPassedOver.h"
#include "common/kyTextLines.h"

#include <QHash>
#include <QSet>

#include <algorithm>

#include <memory>

namespace {
// Six significant digits where they read back as the same value, more where
// they do not, so that a save keeps every position and diameter exactly.
QString realText(float v)
{
    return kyShortestFloatText(v);
}

// The value after the last "=" of a scale line (0 when it is no finite
// number).
float scaleValue(const QStringRef& line)
{
    const QVector<QStringRef> parts = line.split('=', Qt::SkipEmptyParts);
    float value = 0.0f;
    if (!parts.isEmpty())
        kyReadFinite(parts.last().trimmed(), &value);
    return value;
}

QString defaultHoleName(int number)
{
    return QStringLiteral("Hole%1").arg(number, 2, 10, QLatin1Char('0'));
}

QString escapedCharacter(QChar c)
{
    return QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
}

// A hole name as one token of a data line: '%', blanks and other control
// characters written as %XX, so that a name holding them reads back whole
// (a name with a blank once made a line that the reader refused). A name
// that holds a word by which the reader knows the other lines ("HoleSize",
// "FastScale", ...) has that word's first letter escaped too, so that its
// line is still read as a hole's.
QString holeNameToken(const QString& name)
{
    QString out;
    for (const QChar c : name) {
        if (c == QLatin1Char('%') || c.unicode() <= 0x20 || c.unicode() == 0x7f)
            out += escapedCharacter(c);
        else
            out += c;
    }
    static const char* const lineWords[] = {"HoleScale", "FastScale", "ONEPART", "PivotSubAreaId", "PivotPartId",
                                            "HoleSize"};
    for (const char* word : lineWords) {
        int at = 0;
        while ((at = out.indexOf(QLatin1String(word), at)) >= 0)
            out.replace(at, 1, escapedCharacter(out.at(at)));
    }
    return out;
}

QString holeNameFromToken(const QString& token)
{
    auto hex = [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
               || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    };
    QString out;
    for (int i = 0; i < token.size(); ++i) {
        if (token.at(i) == QLatin1Char('%') && i + 2 < token.size() && hex(token.at(i + 1)) && hex(token.at(i + 2))) {
            out += QChar(token.midRef(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else {
            out += token.at(i);
        }
    }
    return out;
}

} // namespace

kyHoleTerm* kyNetScene::holeBySubAreaAndIndex(int subArea, int index) const
{
    for (kyHoleTerm* h : holes)
        if (h->subAreaIndex == subArea && h->index == index)
            return h;
    return nullptr;
}

int kyNetScene::readHoleDefinitions(const QString& path, int partCount, int subAreaCount)
{
    QByteArray bytes;
    if (kyInputFile::readAll(path, kyInputFile::holeMapBytes, bytes, &lastReadError) != kyInputFile::Ok)
        return 1;
    // Every byte counts: a NUL must not end the text early.
    const QString text = kyFromLocal8Bit(bytes.constData(), bytes.size());
    bytes.clear();

    // Lines end at CR LF, CR or LF; empty lines are dropped but counted, so
    // that a message can name the line.
    kyTextLines lines(text);

    // New holes are collected apart and handed to the scene only when the
    // whole file is valid. Holes are found by sub-area and index: the first
    // of the scene's holes with them, else one made by this file.
    std::vector<std::unique_ptr<kyHoleTerm>> made;
    auto key = [](int subArea, int index) { return (quint64(quint32(subArea)) << 32) | quint32(index); };
    QHash<quint64, kyHoleTerm*> byKey;
    QSet<const kyHoleTerm*> madeHoles;
    for (kyHoleTerm* h : holes)
        if (!byKey.contains(key(h->subAreaIndex, h->index)))
            byKey.insert(key(h->subAreaIndex, h->index), h);
    // Parts added to holes already in the scene, undone on failure.
    QVector<kyHoleTerm*> added;
    int lineNumber = 0;
    auto fail = [&](const QString& why) {
        for (int i = added.size() - 1; i >= 0; --i) {
            kyHoleTerm* h = added.at(i);
            h->partIndices.removeLast();
            h->startPositions.removeLast();
            h->endPositions.removeLast();
        }
        lastReadError = lineNumber > 0 ? QStringLiteral("%1, line %2: %3").arg(shownPath(path)).arg(lineNumber).arg(why)
                                       : QStringLiteral("%1: %2").arg(shownPath(path), why);
        return 3;
    };

    int subArea = -1;
    int pivotPart = -1;
    int blockLines = 0;
    int previousBlockLines = -1;
    int previousSubArea = -1;
    int geometryType = 0;
    bool onePart = false;
    bool holeScaleSeen = false;
    bool fastScaleSeen = false;
    bool blockSeen = false;
    float newHoleScale = holeScale;
    float newFastScale = fixtureShapes.drawScale;
    kyPassedOver passedOver(path, QStringLiteral("line that is not a line of a hole map"),
                            QStringLiteral("lines that are not lines of a hole map"));
    // The blocks of one sub-area list the same holes: a block with fewer
    // lines than the one before is a file cut short.
    auto blocksDiffer = [&]() { return blockLines >= 0 && previousBlockLines >= 0 && blockLines != previousBlockLines; };
    auto blockCountText = [&]() {
        return QStringLiteral("a block of sub-area %1 lists %2 holes, the block before it %3")
            .arg(subArea)
            .arg(blockLines)
            .arg(previousBlockLines);
    };

    QStringRef line;
    while (lines.next(line)) {
        lineNumber = lines.number();
        if (line.isEmpty())
            continue;
        // No line of the format holds a NUL; a hole name with one would
        // break every text file it is written to.
        if (line.contains(QChar(0)))
            return fail(QStringLiteral("the line holds a NUL byte"));
        const QVector<QStringRef> tokens = kyTextLines::tokens(line);
        if (line.contains(QLatin1String("HoleScale"))) {
            newHoleScale = scaleValue(line);
            holeScaleSeen = true;
        } else if (line.contains(QLatin1String("FastScale"))) {
            newFastScale = scaleValue(line);
            fastScaleSeen = true;
        } else if (line.contains(QLatin1String("ONEPART"))) {
            onePart = true;
        } else if (line.contains(QLatin1String("PivotSubAreaId"))) {
            const int s = tokens.isEmpty() ? 0 : tokens.last().toInt();
            if (blocksDiffer())
                return fail(blockCountText());
            previousBlockLines = blockLines;
            if (s != previousSubArea) {
                previousSubArea = s;
                previousBlockLines = -1;
            }
            blockLines = -1;
            if (s < 0 || s >= subAreaCount)
                return fail(QStringLiteral("sub-area %1 is not one of the project's %2").arg(s).arg(subAreaCount));
            subArea = s;
            blockSeen = true;
        } else if (line.contains(QLatin1String("PivotPartId"))) {
            const int q = tokens.isEmpty() ? 0 : tokens.last().toInt();
            pivotPart = q;
            if (!onePart) {
                if (blockLines >= 0)
                    return fail(QStringLiteral("a \"PivotPartId\" line without its \"PivotSubAreaId\" line"));
                if (q < 0 || q >= partCount || !partsOfSubArea(subArea).contains(q))
                    return fail(QStringLiteral("part %1 is not a part of sub-area %2").arg(q).arg(subArea));
            }
            blockLines = 0;
        } else if (line.contains(QLatin1String("HoleSize"))) {
            continue;
        } else if (tokens.size() < 3) {
            // Not a line of the format (a data line has five or six values).
            passedOver.add(QStringLiteral("line %1 \"%2\"").arg(lineNumber).arg(line.trimmed().left(80).toString()));
        } else {
            // A data line needs its block lines before it, and its x, y, z and
            // size.
            if (!blockSeen || blockLines < 0)
                return fail(QStringLiteral("a hole line outside a block (before its \"PivotSubAreaId\" and "
                                           "\"PivotPartId\" lines)"));
            if (tokens.size() > 6 || tokens.size() < 5)
                return fail(QStringLiteral("a hole line has %1 values, not 5 or 6").arg(tokens.size()));
            const int kind = tokens.at(0).toInt();
            if (kind >= 0 && kind <= 3)
                geometryType = kind;
            float x = 0.0f, y = 0.0f, z = 0.0f, size = 0.0f;
            if (!kyReadFinite(tokens.at(1), &x) || !kyReadFinite(tokens.at(2), &y) || !kyReadFinite(tokens.at(3), &z)
                || !kyReadFinite(tokens.at(4), &size))
                return fail(QStringLiteral("a position or size is not a finite number"));
            const kyV3d p(x, y, z);
            if (kyHoleTerm* known = byKey.value(key(subArea, blockLines), nullptr)) {
                known->partIndices.append(pivotPart);
                known->startPositions.append(p);
                known->endPositions.append(p);
                if (!madeHoles.contains(known))
                    added.append(known);
            } else {
                auto h = std::make_unique<kyHoleTerm>();
                h->index = blockLines;
                h->geometryType = geometryType;
                h->subAreaIndex = subArea;
                h->pivotPartIndex = pivotPart;
                h->pivotPosition = p;
                h->name = tokens.size() > 5 ? holeNameFromToken(tokens.at(5).toString())
                                            : defaultHoleName(holes.size() + int(made.size()));
                h->size = size;
                h->partIndices.append(pivotPart);
                h->startPositions.append(p);
                h->endPositions.append(p);
                byKey.insert(key(subArea, blockLines), h.get());
                madeHoles.insert(h.get());
                made.push_back(std::move(h));
            }
            ++blockLines;
        }
    }
    lineNumber = 0;
    // The last block is checked as every other: a file cut inside its last
    // sub-area has fewer lines there.
    if (blocksDiffer())
        return fail(QStringLiteral("the file ends early: ") + blockCountText());
    // A file with lines but none of the format is no hole map.
    if (!blockSeen && !holeScaleSeen && !fastScaleSeen && !passedOver.isEmpty())
        return fail(QStringLiteral("no line of a hole map (\"HoleScale\", \"PivotSubAreaId\", hole lines)"));
    // Every hole goes through every part of its sub-area, one block per part:
    // a hole with fewer parts comes from a file cut before its last blocks.
    if (!onePart) {
        QVector<kyHoleTerm*> touched = added;
        for (const auto& h : made)
            touched.append(h.get());
        QHash<int, QVector<int>> sortedMembers;
        for (const kyHoleTerm* h : touched) {
            auto it = sortedMembers.find(h->subAreaIndex);
            if (it == sortedMembers.end()) {
                QVector<int> members = partsOfSubArea(h->subAreaIndex);
                std::sort(members.begin(), members.end());
                it = sortedMembers.insert(h->subAreaIndex, members);
            }
            QVector<int> parts = h->partIndices;
            std::sort(parts.begin(), parts.end());
            if (parts != it.value())
                return fail(QStringLiteral("hole %1 of sub-area %2 is listed for %3 of the sub-area's %4 parts "
                                           "(the file ends early or repeats a block)")
                                .arg(h->index)
                                .arg(h->subAreaIndex)
                                .arg(h->partIndices.size())
                                .arg(it.value().size()));
        }
    }
    passedOver.report();

    for (auto& h : made)
        holes.append(h.release());
    if (holeScaleSeen) {
        netNodeScale = newHoleScale;
        createHoleMarkers(newHoleScale);
    }
    fixtureShapes.drawScale = fastScaleSeen ? newFastScale : 3.0f * holeScale;
    // The shapes are built at the hole scale; the glyph scale is taken
    // relative to the scale the definitions were read at.
    fixtureShapes.pickScale = holeScale;
    return 0;
}

int kyNetScene::holeFastenerMapBytes(const QString& path, QByteArray* bytes)
{
    const int setCount = subAreaRecordCount();
    QVector<QVector<int>> setParts;
    for (int s = 0; s < setCount; ++s)
        setParts.append(partsOfSubArea(s));
    auto matches = [](const kyHoleTerm* h, const QVector<int>& parts) {
        if (parts.isEmpty() || h->partIndices.size() != parts.size())
            return false;
        for (int p : parts)
            if (!h->partIndices.contains(p))
                return false;
        return true;
    };
    // A hole that no block can hold would be lost: refuse the save instead.
    for (int j = 0; j < holes.size(); ++j) {
        bool found = false;
        for (const QVector<int>& parts : setParts)
            if (matches(holes.at(j), parts)) {
                found = true;
                break;
            }
        if (!found) {
            setErrorDetail(QStringLiteral("%1: hole %2 (%3) goes through no sub-area's parts")
                               .arg(shownPath(path))
                               .arg(j)
                               .arg(holes.at(j)->name));
            return 4;
        }
    }

    QString text;
    text += QStringLiteral("HoleScale=") + realText(holeScale) + QStringLiteral("\r\n");
    text += QStringLiteral("FastScale=") + realText(fixtureShapes.drawScale) + QStringLiteral("\r\n");
    text += QStringLiteral("   X    Y    Z    HoleSize\r\n");
    for (int s = 0; s < setCount; ++s) {
        const QVector<int>& parts = setParts.at(s);
        for (int q : parts) {
            text += QStringLiteral("  PivotSubAreaId = %1\r\n").arg(s);
            text += QStringLiteral("  PivotPartId = %1\r\n").arg(q);
            for (int j = 0; j < holes.size(); ++j) {
                kyHoleTerm* h = holes.at(j);
                if (!matches(h, parts))
                    continue;
                h->subAreaIndex = s;
                const int k = h->partIndices.indexOf(q);
                if (k < 0)
                    continue;
                const kyV3d p = h->startPositions.value(k);
                QString line = QString::number(h->geometryType) + "  " + realText(p.x) + "  "
                    + realText(p.y) + "  " + realText(p.z) + "  " + realText(h->size);
                if (h->name != defaultHoleName(j))
                    line += " " + holeNameToken(h->name);
                text += line + QStringLiteral("\r\n");
            }
            text += QStringLiteral("\r\n");
        }
    }
    *bytes = kyToLocal8Bit(text);
    return 0;
}
