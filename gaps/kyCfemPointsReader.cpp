// Reading the measurement points file of the external-solver coupling.

#include "gaps/kyCfemPointsReader.h"

#include "common/kyInputFile.h"
#include "common/kyLocal8Bit.h"
#include "common/kyMainServices.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

// Points gather in local lists that are handed over at the end, so a bad record leaves the
// caller's lists untouched. "A 1 2 3=4 5 6" gives point A at (1, 2, 3) and an unnamed point at (4,
// 5, 6).
bool kyCfemPointsReader::parse(const QByteArray& text, QVector<kyV3d>* points, QVector<QString>* names,
                               QString* error)
{
    static const QRegularExpression separators(QStringLiteral("[=,\\r\\n]"));
    static const QRegularExpression blanks(QStringLiteral("[ \\t]"));
    const int zero = text.indexOf('\0');
    const QString all = kyFromLocal8Bit(zero >= 0 ? text.left(zero) : text);
    QVector<kyV3d> read;
    QVector<QString> readNames;
    const QStringList records = all.split(separators, Qt::SkipEmptyParts);
    for (int r = 0; r < records.size(); ++r) {
        const QStringList w = records.at(r).split(blanks, Qt::SkipEmptyParts);
        if (w.isEmpty())
            continue; // a record of blanks only is an empty record
        // Nothing after this record is looked at, so a bad coordinate there is no error; the
        // points read before it stand.
        if (w.size() < 3)
            break;
        // With five or more fields no name is skipped, so a leading word then fails as a
        // coordinate.
        const int o = w.size() == 4 ? 1 : 0;
        bool ok[3];
        float v[3];
        for (int k = 0; k < 3; ++k) {
            v[k] = w.at(o + k).toFloat(&ok[k]);
            // toFloat also takes texts such as "inf" and "nan", which the finite check turns away.
            if (!ok[k] || !std::isfinite(v[k])) {
                // The number counts non-empty pieces between separators, blank ones included, not
                // file lines. Both texts go through one arg call, so a "%3" inside the record is
                // not filled in.
                if (error)
                    *error = QStringLiteral("record %1 \"%2\": \"%3\" is not a coordinate")
                                 .arg(r + 1)
                                 .arg(records.at(r).trimmed().left(80), w.at(o + k).left(40));
                return false;
            }
        }
        read.append(kyV3d(v[0], v[1], v[2]));
        readNames.append(o ? w.at(0) : QString());
    }
    if (read.isEmpty()) {
        if (error)
            *error = QStringLiteral("it holds no point");
        return false;
    }
    *points = read;
    *names = readNames;
    return true;
}

bool kyCfemPointsReader::read(const QString& path, QVector<kyV3d>* points, QVector<QString>* names, QString* error)
{
    QByteArray bytes;
    if (kyInputFile::readAll(path, maxBytes, bytes, error) != kyInputFile::Ok)
        return false;
    QString why;
    if (!parse(bytes, points, names, &why)) {
        if (error)
            *error = shownPath(path) + QStringLiteral(": ") + why;
        return false;
    }
    return true;
}
