// The coordinate grid: named polylines read from a text file, one line shape
// per segment.

#include "kyNetScene.h"

#include "common/kyLocal8Bit.h"
#include "view3d/kyGlGeoLine.h"

#include <QFile>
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = file.readAll();
    file.close();
    const QString text = kyFromLocal8Bit(bytes.constData(), bytes.size());
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts);
    const QRegularExpression blanks(QStringLiteral("[ \t]"));
    int declared = 0;
    for (const QString& line : lines) {
        const QStringList tokens = line.split(blanks, Qt::SkipEmptyParts);
        if (tokens.size() < 2)
            continue;
        if (line.contains(QLatin1String("NumLines"))) {
            declared = tokens.last().toInt();
            continue;
        }
        if (tokens.size() < 4)
            return 3;
        const kyV3d point(tokens.at(1).toFloat(), tokens.at(2).toFloat(), tokens.at(3).toFloat());
        const int at = gridNames.indexOf(tokens.at(0));
        if (at >= 0) {
            gridLines[at].points.append(point);
        } else {
            gridNames.append(tokens.at(0));
            kyGridLine grid;
            grid.points.append(point);
            gridLines.append(grid);
        }
    }
    if (declared != gridLines.size())
        return 3;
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
