#include "calculation/kyComplexNode.h"
