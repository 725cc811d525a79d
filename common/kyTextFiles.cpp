#include "common/kyTextFiles.h"

#include "common/kyLocal8Bit.h"

#include <QFile>

void writeTextToFile(const QString& text, const QString& fileName, bool truncate)
{
    QFile file(fileName);
    const QIODevice::OpenMode mode =
        truncate ? (QIODevice::WriteOnly | QIODevice::Truncate) : (QIODevice::WriteOnly | QIODevice::Append);
    if (!file.open(mode))
        return;
    file.write(kyToLocal8Bit(text));
    file.close();
}

void appendHistogramReport(const QVector<int>& counts, const QString& label,
                           const QString& fileName, const QString& maxGapText)
{
    int total = 0;
    for (int c : counts)
        total += c;

    QString text = QLatin1Char(' ') + label.leftJustified(16, QLatin1Char(' '));
    text += (QStringLiteral(" N = ") + QString::number(total)).leftJustified(12, QLatin1Char(' '));
    if (maxGapText.size() > 3)
        text += QStringLiteral(" \t gMax=") + maxGapText;
    text += QStringLiteral("\r\n");

    text += QString(10, QLatin1Char(' '));
    int running = 0;
    for (int c : counts) {
        running += c;
        const float percent = float(running) * 100.0f / float(total);
        text += QStringLiteral("    ") + QString::number(double(percent), 'f', 2);
    }
    text += QStringLiteral("\r\n");

    writeTextToFile(text, fileName, false);
}
