#pragma once
// Numbers in the system's text files.

#include <QByteArray>
#include <QString>

class QStringRef;

// The shortest text of at least six significant digits ('g' format, C
// locale) that reads back as the same float: the six-digit form wherever that
// is exact, so files keep their old look and lose nothing.
QString kyShortestFloatText(float value);

// A token of a file read as a finite number in the C locale. False (and the
// value left as it was) for a token that is no complete number, for "nan",
// "inf" in any spelling and for a number beyond the type's range: a reader
// that needs a number refuses such a token.
bool kyReadFinite(const QByteArray& token, float* value);
bool kyReadFinite(const QByteArray& token, double* value);
bool kyReadFinite(const QString& token, float* value);
bool kyReadFinite(const QString& token, double* value);
bool kyReadFinite(const QStringRef& token, float* value);
bool kyReadFinite(const QStringRef& token, double* value);

// For formats that read a token that is no number as 0: the number, or 0
// for text that is no number; false (and 0) only for a number that is not
// finite ("nan", "inf", beyond the float range), which the reader refuses.
bool kyReadNumberOrZero(const QString& token, float* value);

// A number the user typed into a field of the window: the C form ("0.1",
// "-2e-3") or the form of the user's locale ("0,1" under a German locale),
// blanks around it ignored. A group separator is part of neither ("1.000,5"
// is no number). False, and the value left as it was, for text that is no
// number in either form, for a text that the two forms read as different
// numbers ("1.000" under a German locale: one in the C form, a thousand in
// the locale's), for a number that is not finite or beyond the type's range
// and for a number too small for the type, which it would hold as 0
// ("1e-50" in a float): the field refuses it. Where why is given, a refused
// text sets it to the reason, said to the user as it stands ("\"1.000\"
// reads as 1 in the C form and as 1000 in the form of German: type the one
// meant").
bool kyReadTypedNumber(const QString& text, float* value, QString* why = nullptr);
bool kyReadTypedNumber(const QString& text, double* value, QString* why = nullptr);
bool kyReadTypedInteger(const QString& text, int* value, QString* why = nullptr);
// A number as a message, a label, a legend or a table cell shows it to the
// user: the form of the user's locale ("0,175" under German), without group
// separators, in QString::number's format and precision ('g' and six
// significant digits unless told). Files keep the C form.
QString kyShownNumber(double value, char format = 'g', int precision = 6);
// The same, right-aligned in at least `width` characters, as printf's
// "%6.2f" lines numbers up in a column.
QString kyShownNumber(double value, int width, char format, int precision);
// Three numbers as "%W.Pf, %W.Pf, %W.Pf" in the user's locale's form; where
// the locale's decimal mark is a comma they are parted by "; " instead
// (" 0,000;  1,000;  0,000"), so that each reads as one number.
QString kyShownTriple(double x, double y, double z, int width, int precision);
// The forms a typed number takes, as a refusal names them: "1.5", and the
// locale's "1,5" where it differs.
QString kyTypedNumberForms();
