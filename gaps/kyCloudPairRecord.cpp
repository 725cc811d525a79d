#include "gaps/kyCloudPairRecord.h"

#include "common/kyInputFile.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const char* const kKind = "random gap cloud";

} // namespace

QString kyCloudPairRecord::fileName()
{
    return QStringLiteral("cloudPair.json");
}

QByteArray kyCloudPairRecord::bytes(const QString& upperPart, const QString& lowerPart)
{
    QJsonObject o;
    o.insert(QStringLiteral("kind"), QLatin1String(kKind));
    o.insert(QStringLiteral("upperPart"), upperPart);
    o.insert(QStringLiteral("lowerPart"), lowerPart);
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

kyCloudPairRecord::State kyCloudPairRecord::read(const QString& folder, QString* upperPart, QString* lowerPart)
{
    const QString path = folder + QLatin1Char('/') + fileName();
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return None;
    // Two part names: a few hundred bytes; far more is no record of ours.
    QByteArray data;
    if (kyInputFile::readAll(path, 64 * 1024, data) != kyInputFile::Ok)
        return Unreadable;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return Unreadable;
    const QJsonObject o = doc.object();
    const QJsonValue upper = o.value(QStringLiteral("upperPart"));
    const QJsonValue lower = o.value(QStringLiteral("lowerPart"));
    if (o.value(QStringLiteral("kind")).toString() != QLatin1String(kKind) || !upper.isString() || !lower.isString())
        return Unreadable;
    if (upperPart)
        *upperPart = upper.toString();
    if (lowerPart)
        *lowerPart = lower.toString();
    return Pair;
}

bool kyCloudPairRecord::names(const QString& folder, const QString& upperPart, const QString& lowerPart)
{
    QString upper, lower;
    return read(folder, &upper, &lower) == Pair && upper == upperPart && lower == lowerPart;
}
