#include "common/kyTextFiles.h"

#include "common/kyLocal8Bit.h"
#include "common/kyMainServices.h"
#include "common/kyOwnFile.h"
#include "common/kySafeFileWriter.h"
#include "common/kySessionLog.h"

#include <QFile>

bool writeTextToFile(const QString& text, const QString& fileName, bool truncate, QString* error)
{
    const QByteArray bytes = kyToLocal8Bit(text);
    if (truncate)
        return kySafeFileWriter::writeFile(fileName, bytes, error);

    // A link in the file's place that leads outside is replaced (and said);
    // anything else but a regular file is refused.
    QString note;
    {
        const QString resolved = kyOwnFile::target(fileName);
        if (!resolved.isEmpty())
            note = kyOwnFile::linkReplaced(resolved, fileName);
    }
    const QString target = kyOwnFile::appendTarget(fileName, error);
    if (target.isEmpty())
        return false;
    QFile file(target);
    auto failed = [&](const QString& reason) {
        if (error)
            *error = QStringLiteral("Cannot write the file %1: %2").arg(shownPath(fileName), reason);
        return false;
    };
    // Unbuffered, so that a short write shows in the result of write() and
    // nothing is left in a buffer to be written after the file is cut back.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return failed(file.errorString());
    const qint64 before = file.size();
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        // Cutting the file back keeps its previous content whole.
        file.resize(before);
        return failed(reason);
    }
    if (!note.isEmpty())
        sessionLog.writeWarning(note);
    return true;
}

bool appendHistogramReport(const QVector<int>& counts, const QString& label,
                           const QString& fileName, const QString& maxGapText, QString* error)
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

    return writeTextToFile(text, fileName, false, error);
}
