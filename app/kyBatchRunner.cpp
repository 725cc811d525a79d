#include "kyBatchRunner.h"

#include "kyWinMain.h"

#include "common/kyFileNameBytes.h"
#include "common/kyInputFile.h"
#include "common/kySessionLog.h"

#include <QFile>
#include <QStringList>

#include <cstdio>

namespace {

const QString openKey = QStringLiteral("-open");
const QStringList commandKeys = {QStringLiteral("-load"), QStringLiteral("-install"), QStringLiteral("-save")};

void writeError(const QString& line)
{
    const QByteArray bytes = ("kyln: " + line + "\n").toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace

kyBatchRunner::kyBatchRunner(kyWinMain* window)
    : m_window(window)
{
}

QString kyBatchRunner::decode(const QByteArray& bytes)
{
    const int nul = bytes.indexOf('\0');
    return kyFileNameFromBytes(nul < 0 ? bytes : bytes.left(nul));
}

void kyBatchRunner::report(const QString& where, const QString& message)
{
    writeError(where + QStringLiteral(": ") + message);
    sessionLog.writeLine(where + QStringLiteral(": ") + message);
}

int kyBatchRunner::run(const QList<QByteArray>& arguments)
{
    int position = 0;
    for (const QByteArray& raw : arguments) {
        ++position;
        const QString argument = decode(raw);
        const QStringList parts = argument.split(QLatin1Char('='), Qt::KeepEmptyParts, Qt::CaseSensitive);
        if (parts.size() == 2)
            m_value = parts.at(1);
        if (parts.at(0) != openKey) {
            writeError(QStringLiteral("argument %1 \"%2\" ignored (a command file is run with -open=FILE)")
                           .arg(position)
                           .arg(argument));
            continue;
        }
        // A "-open" without a value of its own names no command file.
        if (parts.size() != 2) {
            writeError(QStringLiteral("argument %1 \"%2\": -open needs the command file as -open=FILE")
                           .arg(position)
                           .arg(argument));
            return CommandFileUnreadable;
        }
        if (!runCommandFile(m_value))
            return CommandFileUnreadable;
    }
    return m_failed > 0 ? CommandFailed : Success;
}

bool kyBatchRunner::runCommandFile(QString path)
{
    // Only a regular file: a named pipe or a device named by -open would
    // hold the job forever.
    QFile file;
    QString why;
    if (kyInputFile::open(file, path, kyInputFile::batchJobBytes, &why) != kyInputFile::Ok) {
        writeError(QStringLiteral("%1: cannot read the command file: %2").arg(path, why));
        return false;
    }
    int lineNumber = 0;
    while (!file.atEnd()) {
        const QByteArray bytes = file.readLine();
        ++lineNumber;
        const QString line = decode(bytes);
        const QStringList parts = line.split(QLatin1Char('='), Qt::KeepEmptyParts, Qt::CaseSensitive);
        const QString where = QStringLiteral("%1:%2").arg(path).arg(lineNumber);
        QString key = parts.at(0);
        if (parts.size() == 2) {
            m_value = parts.at(1).trimmed();
            if (commandKeys.contains(key))
                runCommand(key, where);
            else if (commandKeys.contains(key.trimmed().remove(QChar(0xfeff))))
                report(where, QStringLiteral("\"%1\" is not a command (blank or byte-order mark around the key); "
                                             "line ignored")
                                  .arg(key));
            continue;
        }
        // A command with no value of its own would act on whatever file the
        // last value named (the command file itself at the start): it is
        // reported and skipped.
        key = key.trimmed();
        if (commandKeys.contains(key)) {
            ++m_failed;
            report(where, QStringLiteral("%1 has no value of its own (write %1=FILE); line skipped").arg(key));
        }
    }
    if (file.error() != QFileDevice::NoError) {
        writeError(QStringLiteral("%1: reading the command file failed: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

void kyBatchRunner::runCommand(const QString& key, const QString& where)
{
    const QString value = m_value;
    const QString command = key + QLatin1Char('=') + value;
    m_window->takeFailures();
    if (key == commandKeys.at(0)) {
        m_window->onActionOpenProject(value);
    } else if (key == commandKeys.at(1)) {
        if (!m_window->currentScene())
            report(where, command + QStringLiteral(": no project is open"));
        else
            m_window->onActionLoadFastenings(value);
        if (!m_window->currentScene()) {
            ++m_failed;
            return;
        }
    } else {
        m_window->onActionSaveData(value);
    }
    QStringList failures = m_window->takeFailures();
    failures.removeDuplicates();
    if (failures.isEmpty())
        return;
    ++m_failed;
    for (const QString& message : failures)
        report(where, command + QStringLiteral(": ") + message);
}
