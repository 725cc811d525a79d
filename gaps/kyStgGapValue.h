#pragma once
// One measured gap value of a gap data file for the stencils' master points.

#include <QString>

// Reads the token as a real number. False for no number or a value that is
// not finite; a value beyond 10 mm in size is kept only when the user
// confirms it (a "Warning" question with Yes and No).
bool parseStgGapValue(const QString& token, float& value);
