#include "kyFixtureShapes.h"

#include "kyGlGeo.h"

void kyFixtureShapes::clear()
{
    for (kyGlGeo*& shape : shapes) {
        delete shape;
        shape = nullptr;
    }
    delete stem;
    stem = nullptr;
}
