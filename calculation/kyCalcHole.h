#pragma once
// A hole as the calculation reads it: the parts it goes through, its points,
// its sub-area in each net, its size and eccentricity, and the fixture installed
// in it.

#include "common/kyV3d.h"

#include <QString>
#include <QVector>

struct kyCalcHole
{
    QVector<int> partIndices;
    QVector<int> netLocations;    // per net: the hole's sub-area, -1 for none
    QVector<kyV3d> startPositions; // its point on each of its parts
    float size = 0.1f;            // diameter
    kyV3d shift;                  // eccentricity
    int number = 0;               // the value of the last digits of its name
    bool hasFixture = false;      // a fixture is installed; then:
    int fixtureType = -1;         // its kind code
    QString fixtureName;
    int fixturePartCount = 0;
    bool fixtureHasDiameter = false; // a rivet, fastener, black-fix or drill
    float fixtureDiameter = 0.0f;
};
