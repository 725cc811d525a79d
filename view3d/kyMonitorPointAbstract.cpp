#include "kyMonitorPointAbstract.h"
