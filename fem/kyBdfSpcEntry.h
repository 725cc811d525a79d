#pragma once
// One triple of an SPC card: grid id, component digits as one number (0 when
// blank) and the enforced value (-999999 when blank).

struct kyBdfSpcEntry
{
    int node = 0;
    int components = 0;
    float value = 0.0f;
};
