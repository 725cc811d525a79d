#pragma once
// A point of the trial-point file: the sub-areas near it are the ones the
// gap statistics look at.

#include "common/kyV3d.h"

#include <cstdint>

struct kyTrialPoint
{
    kyV3d position;
    float radius = 0.0f;     // search radius, 0 when none was given
    int32_t hasRadius = 1;   // 1 without a radius, -1 with one
};
