#pragma once
// What the project's files keep of the values a user sets, and the words
// that say why a value cannot be kept. An edit (a dialog, a script
// statement) asks here before it takes a value, so that what is calculated
// and shown after a save and a reopen is what it was before.
//
// The files hold names in the Latin-1 set. The text files that list
// fixtures (the installed fixtures, the fixture library, the fastener-hole
// links) hold a name as one token of at most 30 characters: no blank, tab,
// line break, comma or equals sign. The hole definitions write a hole's name
// with its awkward characters escaped, and the stages file holds a stage's
// name as a counted string without NUL.

#include <QString>

class kyThroughConnectionTerm;

namespace kyKeptValues {

// Why the text cannot be the name of a fixture, clamp, probe or library
// prototype (or a hole's default fastener); empty when it can.
QString fixtureNameProblem(const QString& name);
// The same for a hole's name and a stage's name.
QString holeNameProblem(const QString& name);
QString stageNameProblem(const QString& name);

// The name as a fixture's text block writes it: a name that
// fixtureNameProblem passes as it is; a name read from an older file that
// the block cannot hold with each character it cannot hold made "_", cut to
// 30 characters, and "NONAME" for an empty one, so that the file always
// reads back.
QString fixtureNameToken(const QString& name);

// Why the values of a term, as a script statement gives them, cannot all be
// kept by a save: the first value a reopen would not give back, in words
// that name the term and the value; empty when every value is kept. Values
// the program derives itself when it places a term (its index, the sub-area
// and cell it lies in, net locations, a hole's gap and orientations) and the
// session's view state (selection, label switches) are not judged here.
QString termValuesProblem(const kyThroughConnectionTerm& term);

// The term named for a message: its kind and its name ("fastener \"F1\"").
QString termWords(const kyThroughConnectionTerm& term);

} // namespace kyKeptValues
