/*
 * Turns the text of the forces log into cases with one force list per column. Both public readers
 * go through readRuns, which walks the lines once with a single index; a null name keeps each run,
 * a given name keeps the first match and ends there.
 */
#include "kyForceCases.h"

#include "common/kyInputFile.h"
#include "common/kyLocal8Bit.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace {

// Text, "nan" and "inf" all become 0, so a bad token still fills its place and the columns stay
// equally long.
float forceValue(const QString& token)
{
    bool ok = false;
    const float v = token.toFloat(&ok);
    return ok && std::isfinite(v) ? v : 0.0f;
}

} // namespace

bool kyForceCases::read(const QString& path, QVector<Case>& cases, QString* error)
{
    return readRuns(path, cases, error, nullptr);
}

bool kyForceCases::readRun(const QString& path, const QString& name, QVector<Case>& cases, QString* error)
{
    return readRuns(path, cases, error, &name);
}

bool kyForceCases::readRuns(const QString& path, QVector<Case>& cases, QString* error, const QString* only)
{
    cases.clear();
    QByteArray bytes;
    if (kyInputFile::readAll(path, kyInputFile::reportFileBytes, bytes, error) != kyInputFile::Ok)
        return false;
    // "\r\n" has to come first in the pattern, or each such line end would split twice and put an
    // empty line between header and rows.
    const QStringList lines = kyFromLocal8Bit(bytes).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    bytes.clear();
    static const QRegularExpression blanks(QStringLiteral("[ \t]+"));
    int i = 0;
    while (i < lines.size()) {
        if (!lines.at(i++).contains(QLatin1String("NEW TEST")))
            continue;
        Case c;
        c.name = i < lines.size() ? lines.at(i++) : QString();
        // The index moves on even when the key is absent, keeping the header at its fixed place. A
        // full name reads "cloud, Delta = 0.1, NumFast = 8".
        for (const char* key : {"Delta", "NumFast"}) {
            if (i < lines.size()) {
                if (lines.at(i).contains(QLatin1String(key)))
                    c.name += QStringLiteral(", ") + lines.at(i);
                ++i;
            }
        }
        const bool wanted = !only || c.name == *only;
        if (i < lines.size()) {
            const QStringList header = lines.at(i++).split(blanks, Qt::SkipEmptyParts);
            for (int k = 1; k < header.size(); ++k)
                c.diameters.append(forceValue(header.at(k)));
            c.forces.resize(c.diameters.size());
            while (wanted && i < lines.size()) {
                const QStringList row = lines.at(i).split(blanks, Qt::SkipEmptyParts);
                // The ending line is not consumed, so the outer loop can still find a "NEW TEST"
                // in it. An empty header must stop here, since no row has fewer than zero tokens.
                if (header.isEmpty() || row.size() < header.size() || lines.at(i).contains(QLatin1String("NEW TEST")))
                    break;
                for (int k = 1; k < header.size(); ++k)
                    c.forces[k - 1].append(forceValue(row.at(k)));
                ++i;
            }
        }
        if (wanted) {
            cases.append(c);
            if (only)
                break;
        }
    }
    return true;
}
