// The coordinate grid: named polylines read from a text file, one line shape
// per segment.

#include "kyNetScene.h"

#include "common/kyInputFile.h"
#include "common/kyLocal8Bit.h"
#include "view3d/kyGlGeoLine.h"

#include <QHash>
#include <QRegularExpression>

void kyNetScene::clearCoordinateGrid()
{
    for (kyGridLine& line : gridLines)
        qDeleteAll(line.shapes);
    gridLines.clear();
    gridNames.clear();
}

int kyNetScene::readCoordinateGrid(const QString& path)
{
    clearCoordinateGrid();
    QByteArray bytes;
    if (kyInputFile::readAll(path, kyInputFile::coordinateGridBytes, bytes, &lastReadError) != kyInputFile::Ok)
        return 1;
    const QString text = kyFromLocal8Bit(bytes.constData(), bytes.size());
    bytes.clear();
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    const QRegularExpression blanks(QStringLiteral("[ \t]"));
    int declared = 0;
    // Polylines by name: a file of many names must not be searched line by line.
    QHash<QString, int> byName;
    QStringList passedOver;
    int lineNumber = 0;
    for (const QString& line : lines) {
        ++lineNumber;
        const QStringList tokens = line.split(blanks, Qt::SkipEmptyParts);
        if (tokens.size() < 2) {
            if (!tokens.isEmpty())
                passedOver.append(QStringLiteral("line %1 \"%2\"").arg(lineNumber).arg(line.trimmed().left(80)));
            continue;
        }
        if (line.contains(QLatin1String("NumLines"))) {
            declared = tokens.last().toInt();
            continue;
        }
        if (tokens.size() < 4) {
            lastReadError = QStringLiteral("%1, line %2: a point line needs a name and three coordinates")
                                .arg(path)
                                .arg(lineNumber);
            return 3;
        }
        bool ok[3];
        const kyV3d point(tokens.at(1).toFloat(&ok[0]), tokens.at(2).toFloat(&ok[1]), tokens.at(3).toFloat(&ok[2]));
        if (!ok[0] || !ok[1] || !ok[2]) {
            lastReadError = QStringLiteral("%1, line %2: a coordinate is not a number").arg(path).arg(lineNumber);
            return 3;
        }
        const auto known = byName.constFind(tokens.at(0));
        if (known != byName.constEnd()) {
            gridLines[known.value()].points.append(point);
        } else {
            byName.insert(tokens.at(0), gridNames.size());
            gridNames.append(tokens.at(0));
            kyGridLine grid;
            grid.points.append(point);
            gridLines.append(grid);
        }
    }
    if (declared != gridLines.size()) {
        lastReadError = QStringLiteral("%1: \"NumLines\" declares %2 polylines, the file holds %3")
                            .arg(path)
                            .arg(declared)
                            .arg(gridLines.size());
        return 3;
    }
    kyInputFile::reportPassedOver(path, QStringLiteral("lines of one word"), passedOver);
    // The view shows a net point (x, y, z) at (y, z, x).
    for (kyGridLine& grid : gridLines)
        for (int j = 0; j + 1 < grid.points.size(); ++j) {
            auto* shape = new kyGlGeoLine;
            const kyV3d& a = grid.points.at(j);
            const kyV3d& b = grid.points.at(j + 1);
            shape->start = kyV3d(a.y, a.z, a.x);
            shape->end = kyV3d(b.y, b.z, b.x);
            grid.shapes.append(shape);
        }
    return 0;
}
