#include "kyComplexNode.h"
