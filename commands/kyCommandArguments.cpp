/*
 * Builds the argument strings that undo commands place in their script statements. Most of the
 * functions delegate to the shared list and term formatters, and supply the tag, the item type or
 * the quoting.
 */
#include "kyCommandArguments.h"

#include "scripting/kyArgumentTexts.h"
#include "scripting/kyScriptLog.h"

QString quotedFixtureTypeName(int kind)
{
    return kyScriptLog::quoted(fixtureTypeName(kind));
}

QString quotedSelectionModeName(int mode)
{
    return kyScriptLog::quoted(selectionModeName(mode));
}

QString formatIndexList(const QString& separator, const QVector<int>& values, const QString& tag, bool quoted)
{
    const QString text = formatIntegerList(separator, values, tag);
    return quoted ? kyScriptLog::quoted(text) : text;
}

// An empty list still gives the tag with an empty pair of brackets. With tag Indices, a comma as
// separator and values 3 and 7, the text before quoting is Indices(3,7).
QString formatUnsignedIndexList(const QString& separator, const QVector<int>& values, const QString& tag)
{
    QString out = tag + QLatin1Char('(');
    for (int i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += separator;
        // The cast makes a negative index wrap: with a 32-bit int, -1 is written as 4294967295.
        out += QString::number(uint(values.at(i)));
    }
    out += QLatin1Char(')');
    return kyScriptLog::quoted(out);
}

QString formatPointsArgument(const QString& separator, const QVector<kyV3d>& points, const QString& tag, bool quoted)
{
    return formatPointList(separator, points, tag, QStringLiteral("Vector3"), quoted);
}

QString restoreAllFixturesStatement(const QList<kyThroughConnectionTerm*>& terms)
{
    const QString& sep = argumentSeparator;
    return QStringLiteral("RestoreAllFixtures(") + formatFixtureTypes(sep, terms, QStringLiteral("FixtureTypes")) + sep
           + formatTermList(sep, terms, QStringLiteral("Fixtures"), QStringLiteral("Fixture")) + QStringLiteral(");");
}
