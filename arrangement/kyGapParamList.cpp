/*
 * Turns the text of a parameter list into (G, alpha) pairs, and the values of one pair into the
 * name of a cloud folder. parse() goes through the lines once and collects G and alpha values in
 * two separate lists; they are combined into pairs only after the last line. A line that cannot be
 * used adds an entry to problems and the reading goes on, so a caller has to look at problems as
 * well as at pairs.
 */
#include "kyGapParamList.h"

#include "common/kyLocal8Bit.h"
#include "common/kyNumberText.h"

#include <QLocale>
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
    // Tokens end at "=", blanks, ";" and tabs. A "," separates numbers
    // too, except where the user's locale writes it as the decimal mark: a
    // token is first read whole, as a number field reads what is typed
    // ("0,05" under German), and only a token that is no number is split at
    // its commas, where the comma cannot also be a decimal mark.
    static const QRegularExpression separators(QStringLiteral("[= ;\t]"));
    const bool commaIsDecimal = QLocale().decimalPoint() == QLatin1Char(',');
    QVector<float> gs, alphas;
    bool listMode = false;
    // The numbers of tokens from..end, or false with the problem noted.
    auto numbers = [&](const QStringList& tokens, int from, const QString& where, QVector<float>& values) {
        bool ok = true;
        for (int k = from; k < tokens.size(); ++k) {
            QString token = tokens.at(k);
            float v = 0.0f;
            QString why;
            if (commaIsDecimal) {
                // A comma at either end of a token can only be a separator here, as in "0,05,
                // 0,1", where the first token becomes "0,05". A token of commas alone ends up
                // empty and is passed over without a problem.
                while (token.endsWith(QLatin1Char(',')))
                    token.chop(1);
                while (token.startsWith(QLatin1Char(',')))
                    token.remove(0, 1);
                if (token.isEmpty())
                    continue;
                if (kyReadTypedNumber(token, &v, &why)) {
                    values.append(v);
                } else {
                    if (token.contains(QLatin1Char(',')))
                        why = QStringLiteral("\"%1\" is no number, and \",\" marks the decimals here: separate "
                                             "numbers with blanks or \";\"")
                                  .arg(token);
                    out.problems.append(where + why);
                    ok = false;
                }
                continue;
            }
            // Where the comma is no decimal mark, "1,2,3" gives three numbers. A refused piece
            // does not take back the numbers read before it: values keeps them, and the false
            // result leaves it to the caller whether to use them.
            for (const QString& piece : token.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                if (kyReadTypedNumber(piece, &v, &why)) {
                    values.append(v);
                } else {
                    out.problems.append(where + why);
                    ok = false;
                }
            }
        }
        return ok;
    };
    for (int l = 0; l < lines.size(); ++l) {
        const QString& line = lines.at(l);
        const QStringList tokens = line.split(separators, Qt::SkipEmptyParts);
        const QString where = QStringLiteral("line %1: ").arg(l + 1);
        // Tested before the list keywords, so such a line never reaches them or the pair reading.
        // A generation passes over it without a problem; a verification takes the last valid
        // value.
        if (line.contains(QLatin1String("numTest"))) {
            if (!verification)
                continue;
            int n = 0;
            QString why;
            if (tokens.size() == 2 && kyReadTypedInteger(tokens.at(1), &n, &why) && n >= 0)
                out.numTests = n;
            else
                out.problems << where + QStringLiteral("\"numTest\" takes one whole number of tests");
            continue;
        }
        const bool alphaLine = line.contains(QLatin1String("alpha"));
        // "alpha" wins when a line has both keywords. Token 0 is taken to be the keyword and
        // skipped: "G = 0.1 0.2" has the tokens "G", "0.1" and "0.2". A list line replaces the
        // values collected so far for its quantity, those of earlier pair lines included.
        if (alphaLine || line.contains(QLatin1Char('G'))) {
            QVector<float>& list = alphaLine ? alphas : gs;
            list.clear();
            QVector<float> read;
            // The missing numbers are reported only if no token was refused, since a refused token
            // has its own entry already. The list then keeps the numbers that could be read.
            if (numbers(tokens, 1, where, read) && read.isEmpty())
                out.problems << where
                                    + (alphaLine ? QStringLiteral("an \"alpha\" list takes at least one number")
                                                 : QStringLiteral("a \"G\" list takes at least one number"));
            list = read;
            listMode = true;
            continue;
        }
        listMode = false;
        if (tokens.isEmpty())
            continue;
        QVector<float> read;
        // Unlike a list, a pair line with a refused token is dropped whole, because the remaining
        // number could be either G or alpha.
        if (!numbers(tokens, 0, where, read))
            continue;
        if (read.size() == 2) {
            gs.append(read.at(0));
            alphas.append(read.at(1));
        } else {
            out.problems << where
                                + QStringLiteral("a pair takes two numbers, G and alpha; this line has %1").arg(read.size());
        }
    }
    if (listMode) {
        // G values 1 and 2 with alpha values 3 and 4 give (1, 3), (1, 4), (2, 3), (2, 4).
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
    // Alpha 0.002, G 2 and 1000 tests start as "randGap_al=0.00200_g=2.00_n=10". The replacements
    // below give "0.0020_" and "2.0_", then "0,0020_" and "2,0_", then "2_", and last "0,002_".
    // Their order matters, as ",0_" can match only after the points have become commas. The test
    // count has no "_" behind it, so its zeros stay.
    QString name = QStringLiteral("randGap_al=") + QString::number(double(alpha), 'f', 5) + QStringLiteral("_g=")
                   + QString::number(double(amplitude), 'f', 2) + QStringLiteral("_n=")
                   + QString::number(double(float(tests) / 100.0f), 'g', 6);
    name.replace(QStringLiteral("00_"), QStringLiteral("0_"));
    name.replace(QLatin1Char('.'), QLatin1Char(','));
    name.replace(QStringLiteral(",0_"), QStringLiteral("_"));
    name.replace(QStringLiteral("0_"), QStringLiteral("_"));
    return name;
}
