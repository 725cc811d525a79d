#pragma once
// A line segment of a part's line geometry or of the coordinate grid, drawn as
// an embedded tube.

#include "view3d/kyGlGeo.h"

#include <QColor>

class kyGlLine;

class kyGlGeoLine : public kyGlGeo
{
    Q_OBJECT
public:
    kyGlGeoLine();
    ~kyGlGeoLine() override;

    // Draws the embedded tube.
    void draw() override;
    // The given colour, or red for colour flag 0 and blue otherwise when null,
    // becomes the line's colour, the tube's vertex colours and its material.
    void setLineColor(const QColor* colour);

    kyGlLine& line() { return *m_line; }

    kyV3d start;
    kyV3d end;
    QColor colour;
    int colourFlag = 0;

private:
    kyGlLine* m_line;
};
