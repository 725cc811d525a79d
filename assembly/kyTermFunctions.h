#pragma once
// Kind names and the factory of the fixture terms, the look at the head of a
// text block, and the hand-over of a hole's geometry to a term installed in it.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

class kyHoleTerm;
class kyThroughConnectionTerm;
class QIODevice;

// Text name of a kind code ("RIVET" ... "BLACKFIX"), "unknown_type" otherwise.
QString termKindName(int code);
// The code whose text name equals the text exactly; -1 when none does.
int termKindFromName(const QString& name);
// Looks at the head of a text block without consuming it: -1 unless it begins
// with the token "type"; else the code of the next token's name (or -1).
int readTermKind(const char* text);
// The whole text blocks that follow one another from text, of the kinds
// accept takes, read as far as they parse and at most bound of them: their
// count; *after is where the text after the last of them starts, and names
// (when given) gets their names in order.
int wholeTermBlocksFrom(const char* text, qint64 bound, bool (*accept)(int kind), const char** after,
                        QStringList* names = nullptr);
// A default term of the kind; null for a code outside 0..6.
kyThroughConnectionTerm* createTerm(int code);
// Reads one binary term record with its leading type code into a new term
// (owned by the caller); null when the code is unknown or the record does not
// read. The device must be positioned at the type code.
kyThroughConnectionTerm* readTermRecord(QIODevice* device);
// Gives a term that is being installed in a hole the hole's parts and pivot.
void copyHoleGeometryToTerm(kyThroughConnectionTerm* term, const kyHoleTerm* hole);
// Every value of the source into the target: what copyFrom copies and what
// it leaves (a fixture's colour, force magnitude, part index and
// visibility, a drill's per-part forces as they are, a hole's shift and
// default fastener, a probe's result).
void copyEveryValue(kyThroughConnectionTerm& target, const kyThroughConnectionTerm& source);
// A new term of the same kind with every value (copyEveryValue); null for an
// unknown kind.
kyThroughConnectionTerm* exactCopy(const kyThroughConnectionTerm& term);

// ARGB from red, green and blue with the given alpha.
inline uint32_t kyArgb(int r, int g, int b, int a = 255)
{
    return (uint32_t(a & 0xff) << 24) | (uint32_t(r & 0xff) << 16) | (uint32_t(g & 0xff) << 8)
        | uint32_t(b & 0xff);
}
