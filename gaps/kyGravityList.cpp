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
    auto fail = [this, &lines](Result why) {
        *this = kyGravityList();
        failedLine = lines.number();
        return why;
    };
    while (lines.next(line)) {
        const QStringList pieces = line.trimmed().toString().split(QStringLiteral(" ="), Qt::SkipEmptyParts);
        if (pieces.size() < 2)
            continue;
        const QString& key = pieces.at(0);
        const QString& value = pieces.at(1);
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
            if (!value.contains(QStringLiteral(".bnr")))
                return fail(NotBnr);
            const int underscore = value.lastIndexOf(QLatin1Char('_'));
            const int end = value.size() - 4;
            bool ok = false;
            int net = underscore >= 0 && end > underscore ? value.mid(underscore + 1, end - underscore - 1).toInt(&ok)
                                                          : 0;
            if (!ok)
                net = 0;
            if (net < 0 || net >= netCount)
                return fail(NoSuchNet);
            if (net >= netFiles.size())
                netFiles.resize(net + 1);
            netFiles[net].append(folder + QLatin1Char('/') + value);
        }
    }
    if (!hasValue)
        return fail(NoValue);
    const kyV3d g = gravity();
    if (!(g.squaredLength() > 0.0f) || !std::isfinite(g.x) || !std::isfinite(g.y) || !std::isfinite(g.z))
        return fail(ZeroGravity);
    return Ok;
}
