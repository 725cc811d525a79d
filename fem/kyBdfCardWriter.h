#pragma once
// Formatters of single bulk-data card fields. Each call appends exactly one
// field of the stated width to the card text and nothing else; lines end with
// CR LF and continuation lines begin with their continuation field.

#include <QByteArray>
#include <QString>

// One 8-character real field: 4 decimals in fixed notation cut to 8
// characters, or the implied-exponent form (1.2346+7) when the point does not
// fit, or when a non-zero value below 0.1 would lose its digits in fixed form.
void writeBdfReal8(QByteArray& out, float x);
// x as "%e" (6 decimals, the "e" kept), left-justified to 16 characters.
void writeBdfReal16(QByteArray& out, float x);
// writeBdfReal8 when abs(x) > 1e-5, else 8 blanks.
void writeBdfReal8OrBlank(QByteArray& out, float x);
// "%-8d" when n > 0, else 8 blanks.
void writeBdfInt8OrBlank(QByteArray& out, int n);
// The wrapped writers append the value, then advance the caller's field
// counter; when it reaches 8 they start a continuation line ("\r\n", the blank
// continuation field and indent - 1 further blank fields) and set the counter
// to indent.
void writeBdfReal8Wrapped(QByteArray& out, float x, int indent, int& counter);
void writeBdfInt8Wrapped(QByteArray& out, int n, int indent, int& counter);
// x in exponent form with 6 decimals and the letter "e" removed (1.234560+02).
QString bdfImpliedExponentText(float x);
