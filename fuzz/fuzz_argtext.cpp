// Argument texts of script statements (a script file's string arguments):
// the input, as UTF-8 text, is read by every reader with the tags the
// natives use, and the terms read are written again.
#include "kyFuzzSupport.h"

#include "assembly/kyHoleTerm.h"
#include "assembly/kyTermFunctions.h"
#include "assembly/kyThroughConnectionTerm.h"
#include "scripting/kyArgumentTexts.h"

#include <QString>

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kyFuzzSupport::init();
    // Invalid UTF-8 becomes replacement characters, so any input bytes yield a text to parse.
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    const QString& sep = argumentSeparator;
    QVector<int> ints;
    // Every reader gets the whole text, and most results are dropped: the run looks for crashes,
    // not for right values.
    parseIndexList(sep, text, QStringLiteral("Indices"), ints);
    kyV3d point;
    parseVector3(sep, text, QStringLiteral("Normal"), point, true);
    float matrix[16];
    parseMatrix4(sep, text, QStringLiteral("Matrix4"), matrix);
    QVector<bool> flags;
    parseBoolList(sep, text, QStringLiteral("OldSelectedStates"), flags);
    QVector<kyV3d> points;
    parsePointList(sep, text, QStringLiteral("Points"), QStringLiteral("Vector3"), points);
    QVector<kyMatrix4x4> matrices;
    parseMatrixList(sep, text, QStringLiteral("Orientations"), QStringLiteral("Matrix4"), matrices);
    QVector<int> kinds;
    parseFixtureTypes(sep, text, QStringLiteral("FixtureTypes"), kinds);
    termKindOfText(sep, text, QStringLiteral("Fixture"));
    // createTerm has to return a term for each kind from 0 to 6, because the pointer is
    // dereferenced without a test. The same term is reused for the geometry and all four tags, so
    // a later parse starts from what the earlier ones left in it.
    for (int kind = 0; kind <= 6; ++kind) {
        std::unique_ptr<kyThroughConnectionTerm> t(createTerm(kind));
        parseTermGeometry(sep, text, QStringLiteral("Fixture"), *t);
        const char* tags[] = {"Fixture", "Clamp", "Probe", "Hole"};
        // Only a description that was read successfully is formatted again.
        for (const char* tag : tags)
            if (parseTermDescription(sep, text, QString::fromLatin1(tag), *t, true))
                formatTermDescription(sep, t.get(), QString::fromLatin1(tag), true);
    }
    QVector<kyThroughConnectionTerm*> terms;
    // kinds still holds what parseFixtureTypes read from this same text. The three list readers
    // share one vector of raw pointers.
    parseTermList(sep, text, QStringLiteral("Fixtures"), QStringLiteral("Fixture"), kinds, terms);
    parseTermListOfKind(sep, text, QStringLiteral("Holes"), QStringLiteral("Hole"), kyTERM_HOLE, terms);
    parseTermListOfOwnKinds(sep, text, QStringLiteral("Fixtures"), QStringLiteral("Fixture"), terms);
    formatTermList(sep, terms, QStringLiteral("Fixtures"), QStringLiteral("Fixture"));
    // Formatting has to come first, as it reads the terms freed here. Each pointer may be in the
    // vector only once, or it would be deleted twice.
    qDeleteAll(terms);
    return 0;
}
