#include "kyGapParamList.h"

#include "common/kyLocal8Bit.h"

#include <QRegularExpression>

#include <cmath>

kyGapParamList kyGapParamList::parse(const QByteArray& bytes, bool verification)
{
    kyGapParamList out;
    QByteArray text = bytes;
    const int nul = text.indexOf('\0');
    if (nul >= 0)
        text.truncate(nul);
    const QStringList lines = kyFromLocal8Bit(text).split(
        verification ? QRegularExpression(QStringLiteral("[\n\r]")) : QRegularExpression(QStringLiteral("\n")));
    static const QRegularExpression separators(QStringLiteral("[= ;,\t]"));
    QVector<float> gs, alphas;
    bool listMode = false;
    auto number = [](const QString& token, float& value) {
        bool ok = false;
        value = token.toFloat(&ok);
        return ok && std::isfinite(value);
    };
    for (int l = 0; l < lines.size(); ++l) {
        const QString& line = lines.at(l);
        const QStringList tokens = line.split(separators, Qt::SkipEmptyParts);
        const QString where = QStringLiteral("line %1: ").arg(l + 1);
        if (line.contains(QLatin1String("numTest"))) {
            if (!verification)
                continue;
            bool ok = false;
            const int n = tokens.size() > 1 ? tokens.at(1).toInt(&ok) : 0;
            if (ok && n >= 0)
                out.numTests = n;
            else
                out.problems << where + QStringLiteral("\"numTest\" needs a whole number of tests");
            continue;
        }
        const bool alphaLine = line.contains(QLatin1String("alpha"));
        if (alphaLine || line.contains(QLatin1Char('G'))) {
            QVector<float>& list = alphaLine ? alphas : gs;
            list.clear();
            for (int k = 1; k < tokens.size(); ++k) {
                float v = 0.0f;
                if (number(tokens.at(k), v))
                    list.append(v);
                else
                    out.problems << where + QStringLiteral("\"%1\" is not a number").arg(tokens.at(k));
            }
            listMode = true;
            continue;
        }
        listMode = false;
        if (tokens.isEmpty())
            continue;
        float g = 0.0f, a = 0.0f;
        if (tokens.size() >= 2 && number(tokens.at(0), g) && number(tokens.at(1), a)) {
            gs.append(g);
            alphas.append(a);
        } else {
            out.problems << where + QStringLiteral("a pair needs two numbers, G and alpha");
        }
    }
    if (listMode) {
        for (float g : gs)
            for (float a : alphas)
                out.pairs.append(qMakePair(g, a));
        if (gs.isEmpty() != alphas.isEmpty())
            out.problems << QStringLiteral("a \"G\" list needs an \"alpha\" list and the other way round");
    } else {
        const int n = std::min(gs.size(), alphas.size());
        for (int i = 0; i < n; ++i)
            out.pairs.append(qMakePair(gs.at(i), alphas.at(i)));
        if (gs.size() > alphas.size())
            out.problems << QStringLiteral("%1 G values have no alpha").arg(gs.size() - alphas.size());
    }
    return out;
}

QString kyGapParamList::verifyFolderName(float alpha, float amplitude, int tests)
{
    QString name = QStringLiteral("randGap_al=") + QString::number(double(alpha), 'f', 5) + QStringLiteral("_g=")
                   + QString::number(double(amplitude), 'f', 2) + QStringLiteral("_n=")
                   + QString::number(double(float(tests) / 100.0f), 'g', 6);
    name.replace(QStringLiteral("00_"), QStringLiteral("0_"));
    name.replace(QLatin1Char('.'), QLatin1Char(','));
    name.replace(QStringLiteral(",0_"), QStringLiteral("_"));
    name.replace(QStringLiteral("0_"), QStringLiteral("_"));
    return name;
}
