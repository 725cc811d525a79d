#include "kySubArea.h"

int kySubArea::nodeAt(int i) const
{
    if (i < 0 || i >= nodes.size())
        return -1;
    return nodes.at(i);
}
