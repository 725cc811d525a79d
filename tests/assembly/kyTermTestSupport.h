#pragma once
// Terms of every kind with every recorded field set, for the term tests.

#include "assembly/kyThroughConnectionTerm.h"

#include <QByteArray>

// A term of the kind with its recorded fields set to distinct values; the
// caller owns it.
kyThroughConnectionTerm* makeSampleTerm(int kind);
// The text block of the term.
QByteArray termText(const kyThroughConnectionTerm& term);
// The binary record of the term.
QByteArray termRecord(const kyThroughConnectionTerm& term);
