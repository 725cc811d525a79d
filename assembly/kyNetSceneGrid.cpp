// The coordinate grid: named polylines read from a text file, one line shape
// per segment.

#include "kyNetScene.h"

#include "common/kyInputFile.h"
#include "common/kyLocal8Bit.h"
#include "common/kyMainServices.h"
#include "common/kyNumberText.h"
#include "common/kyPassedOver.h"
#include "common/kyTextLines.h"
#include "view3d/kyGlGeoLine.h"

#include <QHash>

// Keeps the coordinate grid as polylines that own their line shapes, with gridNames and gridLines
// parallel by index. Reading clears the old grid, gathers points by name, checks the declared
// count and only then creates shapes, which at first have just their end points. Tubes and colour
// come from separate calls, rebuildBalls and updateGridLinesColor, which a newly read grid
// therefore still needs. The shapes are held by plain pointers, so they must be deleted before the
// list is cleared.
void kyNetScene::clearCoordinateGrid()
{
    for (kyGridLine& line : gridLines)
        qDeleteAll(line.shapes);
    gridLines.clear();
    gridNames.clear();
}

// Returns 0 on success, 1 when the file cannot be read and 3 when its content is refused, with the
// reason in lastReadError. The previous grid is gone in each case.
int kyNetScene::readCoordinateGrid(const QString& path)
{
    clearCoordinateGrid();
    QByteArray bytes;
    if (kyInputFile::readAll(path, kyInputFile::coordinateGridBytes, bytes, &lastReadError) != kyInputFile::Ok)
        return 1;
    const QString text = kyFromLocal8Bit(bytes.constData(), bytes.size());
    bytes.clear();
    kyTextLines lines(text);
    int declared = 0;
    // Polylines by name: a file of many names must not be searched line by line.
    QHash<QString, int> byName;
    kyPassedOver passedOver(path, QStringLiteral("line of one word"), QStringLiteral("lines of one word"));
    QStringRef line;
    while (lines.next(line)) {
        const int lineNumber = lines.number();
        const QVector<QStringRef> tokens = kyTextLines::tokens(line);
        if (tokens.size() < 2) {
            // Blank lines are dropped silently; a single word is noted for the report.
            if (!tokens.isEmpty())
                passedOver.add(QStringLiteral("line %1 \"%2\"").arg(lineNumber).arg(line.trimmed().left(80).toString()));
            continue;
        }
        // Tested before the four-token check, since "NumLines = 3" has only three tokens and would
        // be refused as a point line. The word counts anywhere in the line, so a polyline name
        // must not contain it.
        if (line.contains(QLatin1String("NumLines"))) {
            declared = tokens.last().toInt();
            continue;
        }
        if (tokens.size() < 4) {
            lastReadError = QStringLiteral("%1, line %2: a point line needs a name and three coordinates")
                                .arg(shownPath(path))
                                .arg(lineNumber);
            return 3;
        }
        kyV3d point;
        if (!kyReadFinite(tokens.at(1), &point.x) || !kyReadFinite(tokens.at(2), &point.y)
            || !kyReadFinite(tokens.at(3), &point.z)) {
            lastReadError = QStringLiteral("%1, line %2: a coordinate is not a finite number").arg(shownPath(path)).arg(lineNumber);
            return 3;
        }
        // Tokens are views into the text, so the name is copied to serve as a key.
        const QString name = tokens.at(0).toString();
        const auto known = byName.constFind(name);
        if (known != byName.constEnd()) {
            // Points of one name join the same polyline in file order, even with other names
            // between them.
            gridLines[known.value()].points.append(point);
        } else {
            // The size before the append is the index the new polyline gets in both lists, which
            // must therefore grow together.
            byName.insert(name, gridNames.size());
            gridNames.append(name);
            kyGridLine grid;
            grid.points.append(point);
            gridLines.append(grid);
        }
    }
    // Without a "NumLines" line declared stays 0, so a file holding points is refused, while one
    // without points passes as an empty grid.
    if (declared != gridLines.size()) {
        lastReadError = QStringLiteral("%1: \"NumLines\" declares %2 polylines, the file holds %3")
                            .arg(shownPath(path))
                            .arg(declared)
                            .arg(gridLines.size());
        return 3;
    }
    passedOver.report();
    // The view shows a net point (x, y, z) at (y, z, x).
    for (kyGridLine& grid : gridLines)
        for (int j = 0; j + 1 < grid.points.size(); ++j) {
            // Four points give three shapes; a polyline of one point gives none.
            auto* shape = new kyGlGeoLine;
            const kyV3d& a = grid.points.at(j);
            const kyV3d& b = grid.points.at(j + 1);
            // A point (1, 2, 3) is drawn at (2, 3, 1).
            shape->start = kyV3d(a.y, a.z, a.x);
            shape->end = kyV3d(b.y, b.z, b.x);
            grid.shapes.append(shape);
        }
    return 0;
}

// Needed again whenever gridScale changes, because the radius is built into the tubes.
void kyNetScene::rebuildBalls()
{
    // One tube per grid segment of radius the grid scale; the part lines take
    // ten times that.
    for (kyGridLine& grid : gridLines)
        for (kyGlGeoLine* shape : grid.shapes)
            if (shape)
                buildLineTube(shape, gridScale);
    rebuildPartLines(gridScale);
}

void kyNetScene::updateGridLinesColor()
{
    for (kyGridLine& grid : gridLines)
        for (kyGlGeoLine* shape : grid.shapes)
            if (shape)
                shape->setLineColor(&gridColour);
}
