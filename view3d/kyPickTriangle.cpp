/*
 * Derives the picking data of a triangle from its vertices: a bounding sphere about the centroid,
 * the plane's normal and a direction out of each edge.
 */
#include "kyPickTriangle.h"

#include <cmath>

void kyPickTriangle::update()
{
    centroid = (a + b + c) * 0.3333333f;
    squaredRadius = 0.0f;
    for (const kyV3d* v : {&a, &b, &c}) {
        const float d2 = (*v - centroid).squaredLength();
        if (d2 > squaredRadius)
            squaredRadius = d2;
    }
    radius = std::sqrt(squaredRadius);
    faceNormal = (b - a).cross(c - b);
    faceNormal.normalize();
    // Needs the normalised faceNormal: the result then lies in the triangle's plane and is as long
    // as the edge.
    edgeNormalAB = (b - a).cross(faceNormal);
    edgeNormalBC = (c - b).cross(faceNormal);
    edgeNormalCA = (a - c).cross(faceNormal);
}
