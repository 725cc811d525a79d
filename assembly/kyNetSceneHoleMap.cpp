// The scene's hole definitions file (hole map): reader and writer.

#include "kyNetScene.h"

#include "kyHoleTerm.h"

#include "common/kyErrorTexts.h"
#include "common/kyLocal8Bit.h"
#include "common/kyNumberText.h"
#include "common/kySafeFileWriter.h"

#include <QFile>
#include <QRegularExpression>

#include <memory>

namespace {
// Six significant digits where they read back as the same value, more where
// they do not, so that a save keeps every position and diameter exactly.
QString realText(float v)
{
    return kyShortestFloatText(v);
}

// The value after the last "=" of a scale line (0 when it is no number).
float scaleValue(const QString& line)
{
    const QStringList parts = line.split('=', Qt::SkipEmptyParts);
    return parts.isEmpty() ? 0.0f : parts.last().trimmed().toFloat();
}

QString defaultHoleName(int number)
{
    return QStringLiteral("Hole%1").arg(number, 2, 10, QLatin1Char('0'));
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = file.readAll();
    // Every byte counts: a NUL must not end the text early.
    const QString text = kyFromLocal8Bit(bytes.constData(), bytes.size());
    file.close();

    const QStringList lines = text.split(QRegularExpression(QStringLiteral("[\r\n]")),
                                         Qt::SkipEmptyParts);
    const QRegularExpression blanks(QStringLiteral("[ \t]"));

    // New holes are collected apart and handed to the scene only when the
    // whole file is valid.
    std::vector<std::unique_ptr<kyHoleTerm>> made;
    auto findHole = [&](int subArea, int index) -> kyHoleTerm* {
        if (kyHoleTerm* h = holeBySubAreaAndIndex(subArea, index))
            return h;
        for (const auto& h : made)
            if (h->subAreaIndex == subArea && h->index == index)
                return h.get();
        return nullptr;
    };
    // Parts added to holes already in the scene, undone on failure.
    struct Added
    {
        kyHoleTerm* hole;
    };
    QVector<Added> added;
    auto fail = [&]() {
        for (int i = added.size() - 1; i >= 0; --i) {
            kyHoleTerm* h = added.at(i).hole;
            h->partIndices.removeLast();
            h->startPositions.removeLast();
            h->endPositions.removeLast();
        }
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

    for (const QString& line : lines) {
        // No line of the format holds a NUL; a hole name with one would
        // break every text file it is written to.
        if (line.contains(QChar(0)))
            return fail();
        const QStringList tokens = line.split(blanks, Qt::SkipEmptyParts);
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
            if (blockLines > 0 && previousBlockLines > 0 && blockLines != previousBlockLines)
                return fail();
            previousBlockLines = blockLines;
            if (s != previousSubArea) {
                previousSubArea = s;
                previousBlockLines = -1;
            }
            blockLines = -1;
            if (s < 0 || s >= subAreaCount)
                return fail();
            subArea = s;
            blockSeen = true;
        } else if (line.contains(QLatin1String("PivotPartId"))) {
            const int q = tokens.isEmpty() ? 0 : tokens.last().toInt();
            pivotPart = q;
            if (!onePart) {
                if (q < 0 || q >= partCount || blockLines >= 0 || !partsOfSubArea(subArea).contains(q))
                    return fail();
            }
            blockLines = 0;
        } else if (line.contains(QLatin1String("HoleSize")) || tokens.size() < 3) {
            continue;
        } else {
            // A data line needs its block lines before it, and its x, y, z and
            // size.
            if (tokens.size() > 6 || tokens.size() < 5 || blockLines < 0 || !blockSeen)
                return fail();
            const int kind = tokens.at(0).toInt();
            if (kind >= 0 && kind <= 3)
                geometryType = kind;
            bool ok[4];
            const float x = tokens.at(1).toFloat(&ok[0]);
            const float y = tokens.at(2).toFloat(&ok[1]);
            const float z = tokens.at(3).toFloat(&ok[2]);
            const float size = tokens.at(4).toFloat(&ok[3]);
            if (!ok[0] || !ok[1] || !ok[2] || !ok[3])
                return fail();
            const kyV3d p(x, y, z);
            if (kyHoleTerm* known = findHole(subArea, blockLines)) {
                known->partIndices.append(pivotPart);
                known->startPositions.append(p);
                known->endPositions.append(p);
                if (holes.contains(known))
                    added.append({known});
            } else {
                auto h = std::make_unique<kyHoleTerm>();
                h->index = blockLines;
                h->geometryType = geometryType;
                h->subAreaIndex = subArea;
                h->pivotPartIndex = pivotPart;
                h->pivotPosition = p;
                h->name = tokens.size() > 5 ? tokens.at(5)
                                            : defaultHoleName(holes.size() + int(made.size()));
                h->size = size;
                h->partIndices.append(pivotPart);
                h->startPositions.append(p);
                h->endPositions.append(p);
                made.push_back(std::move(h));
            }
            ++blockLines;
        }
    }

    for (auto& h : made)
        holes.append(h.release());
    if (holeScaleSeen) {
        netNodeScale = newHoleScale;
        createHoleMarkers(newHoleScale);
    }
    fixtureShapes.drawScale = fastScaleSeen ? newFastScale : 3.0f * holeScale;
    return 0;
}

int kyNetScene::writeHoleFastenerMap(const QString& path)
{
    QByteArray bytes;
    const int code = holeFastenerMapBytes(path, &bytes);
    if (code != 0)
        return code;
    if (!kySafeFileWriter::writeFile(path, bytes)) {
        setErrorDetail(path);
        return 1;
    }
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
                               .arg(path)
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
                    line += " " + h->name;
                text += line + QStringLiteral("\r\n");
            }
            text += QStringLiteral("\r\n");
        }
    }
    *bytes = kyToLocal8Bit(text);
    return 0;
}
