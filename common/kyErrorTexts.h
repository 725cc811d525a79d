#pragma once
// Message texts of the result codes that loaders, readers, tools and solvers
// return. The user-interface layer turns a code into a text with these tables.

#include <QString>

// Stores the detail (as a rule a file name) that errorText() appends for the
// codes that carry one. The detail is kept until the next call.
void setErrorDetail(QString detail);

// Text of a file or format error code 0..28, with " " and the detail appended
// for the codes that carry one; empty for any other code.
QString errorText(int code);

// Text of a calculation, solver-coupling or arrangement code.
QString errorCodeText(int code);

// Texts of the part-model and gap-text reader results 0..7.
extern const char* const readerResultTexts[8];

// The detail text itself, for the loaders that store it directly.
extern QString errorDetail;
