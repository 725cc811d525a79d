#pragma once
// The parameters of one arrangement run, filled by its entry point and
// handed to the engine.

#include <QString>
#include <QVector>

struct kyArrangeParams
{
    int kind = 0;             // 0 by number, 1 by gap (for information)
    int algorithm = 0;        // as numbered by the entry point
    int iterations = 0;
    float radius = 0.0f;      // localisation radius, model length units
    int installedCount = 0;   // terms of the current stage when the run starts
    int newCount = 0;         // new fasteners to place
    float requiredGap = 0.0f; // arrangement by gap; 0 by number
    QVector<int> candidates;  // scene hole indices, ascending
    QVector<bool> candidateInstalled;
    // Negative: minimise the maximum gap; else minimise the percentage of
    // sub-areas whose gap is at least this value (mm).
    float gapThreshold = -1.0f;
    bool useGapCloud = false;
    QString gapCloudFolder;
};
