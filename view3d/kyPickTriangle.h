#pragma once
// The precomputed picking record of one triangle of a drawable (41 floats).

#include "common/kyV3d.h"

struct kyPickTriangle
{
    kyV3d a, b, c;              // vertices
    kyV3d normalA, normalB, normalC; // vertex normals, zero without normals
    kyV3d centroid;             // (a + b + c) * 0.3333333
    float squaredRadius = 0.0f; // largest squared distance of a vertex from the centroid
    float radius = 0.0f;
    kyV3d faceNormal;           // (b - a) x (c - b), unit when not zero
    kyV3d edgeNormalAB, edgeNormalBC, edgeNormalCA; // outward, not normalised
    float texA[2] = {0.0f, 0.0f};
    float texB[2] = {0.0f, 0.0f};
    float texC[2] = {0.0f, 0.0f};

    // Computes the centroid, the radii, the face normal and the edge normals
    // from the three vertices.
    void update();
};
