#pragma once
// What the free-part solve needs to know about the open scene, gathered by the
// calculation before the solve: the node behind every variable of the net's
// problem, the parts marked "Free" or "Rigid", and per variable the variables
// of the layers of its through-thickness location.

#include "kyMotionGroup.h"

#include "common/kyV3d.h"

#include <vector>

class kyFreePartSceneData
{
public:
    struct Node {
        kyV3d position;
        kyV3d normal;
        int nodeId = -1;      // bulk-data id
        int partIndex = -1;
        int subAreaId = -1;   // sub-area number of the node
    };

    bool open = false;               // false: no scene, nothing is solved
    int freePartIndex = -1;          // the project part marked "Free"
    std::vector<Node> variables;     // one entry per variable of the problem
    // The part records that carry a motion word, in part-record order; their
    // members are the sub-area numbers of the sub-area records that hold the part.
    std::vector<kyMotionGroup> partGroups;
    // Per variable: the variable of every layer of the sub-area holding its
    // node (-1 for a layer whose node is not a variable of the net).
    std::vector<std::vector<int>> layerVariables;
};
