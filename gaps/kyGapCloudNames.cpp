/*
 * Builds the folder and file names of gap clouds from part names and numbers, and lists the gap
 * files of a folder. Builders that take part names mend each with safePartName(), join the pieces
 * and pass the whole through safeComponent(), so that a slash in a part name never opens a
 * sub-folder. A cloud is looked up by the same name it was given, so a changed digit, blank or
 * separator would hide existing folders. Only gapFiles() touches the disk.
 */
#include "gaps/kyGapCloudNames.h"

#include <QDir>

namespace {

// Six digits hide the inexactness of a float widened to double: 0.02f is about 0.0199999996, yet
// gives "0.02".
QString g6(float v)
{
    return QString::number(double(v), 'g', 6);
}

QString f(float v, int decimals)
{
    return QString::number(double(v), 'f', decimals);
}

// "n = " + tests [+ "_niter=" + termCount when termCount is not 200].
QString testsSuffix(int tests, int termCount)
{
    QString out = QStringLiteral("n = ") + QString::number(tests);
    if (termCount != 200)
        out += QStringLiteral("_niter=") + QString::number(termCount);
    return out;
}

// The longest prefix of text whose UTF-8 form holds at most maxBytes bytes,
// cut between characters (never inside a surrogate pair).
QString cutUtf8(const QString& text, int maxBytes)
{
    if (text.toUtf8().size() <= maxBytes)
        return text;
    int bytes = 0;
    int i = 0;
    // A surrogate pair is one step of two units. With 33 letters of two bytes each and a limit of
    // 64, the loop stops after 32, as the last would make 66.
    while (i < text.size()) {
        const int step = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const int size = text.mid(i, step).toUtf8().size();
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        i += step;
    }
    return text.left(i);
}

// The length stays the same, but different names can become equal: "a/b" and "a_b" both give
// "a_b".
QString withoutSeparators(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('_');
    return out;
}

} // namespace

// The result may still be empty or "..", so it is fit only for use inside a longer name; one that
// stands alone needs safeComponent().
QString kyGapCloudNames::safePartName(const QString& name)
{
    return cutUtf8(withoutSeparators(name), 64);
}

QString kyGapCloudNames::safeComponent(const QString& name)
{
    QString out = cutUtf8(withoutSeparators(name), 255);
    if (out.isEmpty())
        out = QStringLiteral("_");
    else if (out == QLatin1String(".") || out == QLatin1String(".."))
        out.fill(QLatin1Char('_'));
    return out;
}

// For example, Plate0 and Plate1 with amplitude 5, alpha 0.02, isotropic, 100 tests and a
// termCount of 200 give "randGap_Plate0_Plate1_g=5._a=0.020_n = 100".
QString kyGapCloudNames::randomCloudFolder(const QString& upperPart, const QString& lowerPart, float amplitude,
                                           float alpha, float beta, bool isotropic, int tests, int termCount)
{
    // Up to two trailing zeros of each number go (5.00 becomes 5.); the part
    // names stay whole, so that different pairs never share a folder.
    auto number = [](float v, int decimals) {
        QString text = f(v, decimals);
        // Stops after two zeros even if more are left: 0.02000 ends as 0.020. This matches the two
        // passes of the old rule, so both rules agree where no part name is affected.
        for (int k = 0; k < 2 && text.endsWith(QLatin1Char('0')); ++k)
            text.chop(1);
        return text;
    };
    QString name = QStringLiteral("randGap_") + safePartName(upperPart) + QLatin1Char('_') + safePartName(lowerPart)
                   + QStringLiteral("_g=") + number(amplitude, 2) + QStringLiteral("_a=") + number(alpha, 5);
    if (!isotropic)
        name += QStringLiteral("_b=") + number(beta, 5);
    name += QLatin1Char('_');
    return safeComponent(name + testsSuffix(tests, termCount));
}

QString kyGapCloudNames::randomCloudFolderOldRule(const QString& upperPart, const QString& lowerPart,
                                                  float amplitude, float alpha, float beta, bool isotropic,
                                                  int tests, int termCount)
{
    QString name = QStringLiteral("randGap_") + safePartName(upperPart) + QLatin1Char('_') + safePartName(lowerPart)
                   + QStringLiteral("_g=") + f(amplitude, 2) + QStringLiteral("_a=") + f(alpha, 5);
    if (!isotropic)
        name += QStringLiteral("_b=") + f(beta, 5);
    name += QLatin1Char('_');
    // Every "0_" twice over: the numbers' trailing zeros, and a part name's
    // too.
    name.replace(QStringLiteral("0_"), QStringLiteral("_"));
    // replace() does not look again at what it has put in, so each pass takes one zero: 5.00_
    // becomes 5.0_ and then 5._.
    name.replace(QStringLiteral("0_"), QStringLiteral("_"));
    // The tests are joined on after the replacing; otherwise "n = 100_niter=150" would lose zeros
    // of its count.
    return safeComponent(name + testsSuffix(tests, termCount));
}

QStringList kyGapCloudNames::randomCloudFolderNames(const QString& upperPart, const QString& lowerPart,
                                                    float amplitude, float alpha, float beta, bool isotropic,
                                                    int tests, int termCount)
{
    QStringList names{randomCloudFolder(upperPart, lowerPart, amplitude, alpha, beta, isotropic, tests, termCount)};
    const QString old =
        randomCloudFolderOldRule(upperPart, lowerPart, amplitude, alpha, beta, isotropic, tests, termCount);
    // The names differ when a part name ends in 0 or holds "0_". Without this test a look-up would
    // otherwise try the same folder twice.
    if (old != names.first())
        names.append(old);
    return names;
}

QString kyGapCloudNames::numberedFolder(const QString& name, int k)
{
    if (k <= 1)
        return name;
    const QString suffix = QStringLiteral(" (%1)").arg(k);
    // The name is cut before the suffix is joined on; otherwise safeComponent() could cut the
    // number off a long name and different k would give one folder. For k = 2 the suffix takes 4
    // bytes and leaves 251.
    return safeComponent(cutUtf8(name, 255 - suffix.toUtf8().size()) + suffix);
}

QString kyGapCloudNames::spliceCloudFolder(float amplitude, float alpha, float beta, bool isotropic, int tests)
{
    QString name = QStringLiteral("randgap_for_W36_g=") + f(amplitude, 2) + QStringLiteral("_al=") + f(alpha, 5);
    if (!isotropic)
        name += QStringLiteral("_bet=") + f(beta, 5);
    name += QStringLiteral("_n=") + QString::number(tests);
    // A single pass, so 5.00 becomes 5.0 and 0.02000 becomes 0.0200. The count of tests stands
    // last, with no underscore after it, and keeps its zeros.
    name.replace(QStringLiteral("0_"), QStringLiteral("_"));
    return safeComponent(name);
}

QString kyGapCloudNames::modulationFolder(const QString& upperPart, const QString& lowerPart, float amplitude,
                                          float alpha, float beta)
{
    QString name = QStringLiteral("Mod ") + safePartName(upperPart) + QLatin1Char('_') + safePartName(lowerPart)
                   + QStringLiteral(", G=") + g6(amplitude) + QStringLiteral(" a=") + g6(alpha);
    // The comparison is exact but the text has six digits, so two nearly equal values can both
    // appear with the same digits.
    if (alpha != beta)
        name += QStringLiteral(" b=") + g6(beta);
    return safeComponent(name);
}

QString kyGapCloudNames::toleranceModulationFolder(const QString& upperPart, const QString& lowerPart,
                                                   float tolerance)
{
    return safeComponent(QStringLiteral("Mod ") + safePartName(upperPart) + QLatin1Char('_')
                         + safePartName(lowerPart) + QStringLiteral(", G=") + g6(tolerance * 0.5f)
                         + QStringLiteral("(Tol=") + g6(tolerance) + QStringLiteral("),a=") + g6(0.02f));
}

QString kyGapCloudNames::alphaListFolder(float amplitude, float firstAlpha, float alpha)
{
    return safeComponent(QStringLiteral("Mod G=") + g6(amplitude) + QStringLiteral(",a from ") + g6(firstAlpha)
                         + QStringLiteral(" to ") + g6(alpha));
}

// The number has no leading zeros, so gapFiles() lists testGap_10.bin before testGap_2.bin; a
// position in that list is not a member number.
QString kyGapCloudNames::memberGapFile(int member)
{
    return QStringLiteral("testGap_") + QString::number(member) + QStringLiteral(".bin");
}

bool kyGapCloudNames::isGapFileName(const QString& name)
{
    return name.endsWith(QLatin1String(".bin"), Qt::CaseInsensitive);
}

QStringList kyGapCloudNames::gapFiles(const QString& folder)
{
    QStringList out;
    // Hidden files are left out, as the filter does not ask for them. A missing folder gives an
    // empty list.
    const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& n : names)
        if (isGapFileName(n))
            out.append(n);
    return out;
}
