#pragma once
// The gap between two adjacent layers of a sub-area.

struct kyLayerGap
{
    int node1 = -1;           // contact node of the lower layer
    int node2 = -1;           // contact node of the upper layer
    float gap = -1.0f;        // current gap from the last solve, -1 when not computed
    float initialGap = -1.0f; // initial gap; -5000 when it could not be determined
};
