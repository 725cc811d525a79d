/*
 * Passes drawing and colouring on to a tube that it owns and deletes; its own inherited mesh
 * arrays play no part in drawing.
 */
#include "kyGlGeoLine.h"

#include "kyGlLine.h"

kyGlGeoLine::kyGlGeoLine()
    : kyGlGeo(LINES), m_line(new kyGlLine)
{
    setObjectName("kyGlGeoLine");
    m_line->startRadius = 1.0f;
}

kyGlGeoLine::~kyGlGeoLine()
{
    delete m_line;
}

void kyGlGeoLine::draw()
{
    m_line->draw();
}

// The tube's vertex colours change only once its arrays are allocated, so call this after that.
void kyGlGeoLine::setLineColor(const QColor* c)
{
    colour = c ? *c : (colourFlag == 0 ? QColor(255, 0, 0) : QColor(0, 0, 255));
    m_line->setVertexColors(colour);
    m_line->setColor(colour);
}
