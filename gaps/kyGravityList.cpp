/*
 * Reads "key = value" lines into a gravity magnitude, a direction and, for each net, a list of
 * .bnr files. read() loads the bytes and hands them with the file's folder to parse(), which
 * resets the object, goes through the lines once and checks the resulting vector at the end. A
 * failure empties the object; one in parse() also leaves the line and net for a message.
 */
#include "kyGravityList.h"

#include "common/kyInputFile.h"
#include "common/kyLocal8Bit.h"
#include "common/kyNumberText.h"
#include "common/kyTextLines.h"

#include <QRegularExpression>

#include <cmath>

kyGravityList::Result kyGravityList::read(const QString& path, int netCount, QString* error)
{
    QByteArray text;
    if (kyInputFile::readAll(path, kyInputFile::gravityListBytes, text, error) != kyInputFile::Ok) {
        *this = kyGravityList();
        return CannotOpen;
    }
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return parse(text, slash >= 0 ? path.left(slash) : QString(), netCount);
}

kyGravityList::Result kyGravityList::parse(const QByteArray& text, const QString& folder, int netCount)
{
    *this = kyGravityList();
    const QString all = kyFromLocal8Bit(text);
    kyTextLines lines(all);
    QStringRef line;
    QString lineText;
    int net = -1;
    // Resets first and records after, as the other order would wipe the details.
    auto fail = [this, &lines, &lineText, &net](Result why) {
        *this = kyGravityList();
        failedLine = lines.number();
        failedText = lineText;
        failedNet = net;
        return why;
    };
    while (lines.next(line)) {
        lineText = line.trimmed().toString();
        net = -1;
        // The separator is a space and an equals sign together: "Value = 9.81" gives two pieces,
        // while "Value=9.81" stays whole and is skipped.
        const QStringList pieces = lineText.split(QStringLiteral(" ="), Qt::SkipEmptyParts);
        if (pieces.size() < 2)
            continue;
        const QString& key = pieces.at(0);
        const QString& value = pieces.at(1);
        // The three key tests are independent and find their word anywhere in the key. A repeated
        // Value or Direction replaces the earlier one, while each GravityMatrix line adds a file.
        if (key.contains(QStringLiteral("Value"))) {
            if (!kyReadNumberOrZero(value.trimmed(), &magnitude))
                return fail(NotANumber);
            hasValue = true;
        }
        if (key.contains(QStringLiteral("Direction"))) {
            const QStringList parts = value.split(QRegularExpression(QStringLiteral("[ \t]")), Qt::SkipEmptyParts);
            if (parts.size() < 3)
                return fail(ShortDirection);
            if (!kyReadNumberOrZero(parts.at(0), &direction.x) || !kyReadNumberOrZero(parts.at(1), &direction.y)
                || !kyReadNumberOrZero(parts.at(2), &direction.z))
                return fail(NotANumber);
        }
        if (key.contains(QStringLiteral("GravityMatrix"))) {
            const QString name = value.trimmed();
            if (!name.contains(QStringLiteral(".bnr")))
                return fail(NotBnr);
            const int underscore = name.lastIndexOf(QLatin1Char('_'));
            const int end = name.size() - 4;
            bool ok = false;
            // Takes the number between the last underscore and the four-character ending: a_12.bnr
            // has 8 characters, so those at 2 and 3 give net 12. Without an underscore or a valid
            // number the net is 0.
            net = underscore >= 0 && end > underscore ? name.mid(underscore + 1, end - underscore - 1).toInt(&ok) : 0;
            if (!ok)
                net = 0;
            if (net < 0 || net >= netCount)
                return fail(NoSuchNet);
            // The three lists grow together, so the same indices find a file, its line number and
            // its text. Nets passed over get empty lists.
            if (net >= netFiles.size()) {
                netFiles.resize(net + 1);
                netLines.resize(net + 1);
                netLineTexts.resize(net + 1);
            }
            netFiles[net].append(folder + QLatin1Char('/') + name);
            netLines[net].append(lines.number());
            netLineTexts[net].append(lineText);
        }
    }
    if (!hasValue)
        return fail(NoValue);
    const kyV3d g = gravity();
    // The negated comparison also catches NaN, for which "greater than" is false. An infinite
    // component would pass it, hence the finite tests.
    if (!(g.squaredLength() > 0.0f) || !std::isfinite(g.x) || !std::isfinite(g.y) || !std::isfinite(g.z))
        return fail(ZeroGravity);
    return Ok;
}
