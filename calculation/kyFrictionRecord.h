#pragma once
// The friction state of one fixture of a stage, kept by the friction pass.

struct kyFrictionRecord
{
    int holeIndex = -1;
    double componentU = 0.0;
    double componentV = 0.0;
    double clearance = 1000.0;
    bool active = true;
};
