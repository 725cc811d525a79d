#pragma once
// Numbers in the system's text files.

#include <QString>

// The shortest text of at least six significant digits ('g' format, C
// locale) that reads back as the same float: the six-digit form wherever that
// is exact, so files keep their old look and lose nothing.
QString kyShortestFloatText(float value);
