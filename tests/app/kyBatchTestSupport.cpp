/*
 * Prepares generated projects on disk for the batch tests, runs the program on them as a child
 * process and captures what it did. The fixture editors read a whole file through readFile, filter
 * or rewrite its lines in memory and write it back in place through writeFile. State lives only in
 * the files and in the returned values, so edits must come before the run that should see them.
 */
#include "kyBatchTestSupport.h"

#include "kyGenOptions.h"
#include "kyGenProject.h"
#include "kyTestEnv.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include "kyGenTestSupport.h"

#include <gtest/gtest.h>

namespace kybatchtest {

std::unique_ptr<kyGenProject> generate(const QString& tag, const QStringList& args, QString& dir)
{
    return kytest::generateProject(tag, args, dir);
}

void withoutInstalledFixtures(const QString& projectFile)
{
    QByteArray out;
    for (const QByteArray& line : readFile(projectFile).split('\n'))
        if (!line.startsWith("OperationStages") && !line.startsWith("FixtureInstalled"))
            out += line + '\n';
    // The loop ends even the last piece with a newline that split did not find there, so one is
    // dropped.
    out.chop(1);
    writeFile(projectFile, out);
}

void keepContactPairsOfOneLine(const QString& initialGapFile, int count)
{
    // Three header lines, then "node node gap" rows.
    const QList<QByteArray> lines = readFile(initialGapFile).split('\n');
    QByteArray out;
    for (int i = 0; i < lines.size(); ++i) {
        const QList<QByteArray> row = lines.at(i).simplified().split(' ');
        // Only the first node decides: with count 5, "5 30 0.1" stays and "7 12 0.1" goes. The
        // empty piece after a final newline has one field and is dropped too.
        if (i < 3 || (row.size() == 3 && row.at(0).toInt() >= 1 && row.at(0).toInt() <= count))
            out += lines.at(i) + '\n';
    }
    writeFile(initialGapFile, out);
}

int zeroInitialGaps(const QString& initialGapFile)
{
    const QList<QByteArray> lines = readFile(initialGapFile).split('\n');
    QByteArray out;
    int rows = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QList<QByteArray> row = lines.at(i).simplified().split(' ');
        bool node = false;
        row.at(0).toInt(&node);
        if (row.size() == 3 && node) {
            // simplified() also strips the carriage return, so it is put back: "12  40  0.25\r"
            // becomes "12  40  0\r".
            out += row.at(0) + "  " + row.at(1) + "  0\r";
            ++rows;
        } else {
            out += lines.at(i);
        }
        if (i + 1 < lines.size())
            out += '\n';
    }
    writeFile(initialGapFile, out);
    return rows;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads the same as an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A failed ASSERT returns from this function only; the caller carries on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

RunResult runKyln(const QStringList& arguments, const QString& folder, const QMap<QString, QString>& env,
                  int timeoutMs, const QByteArray& input, int fileSizeLimitKiB)
{
    QProcess process;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.remove(QStringLiteral("DISPLAY"));
    e.remove(QStringLiteral("WAYLAND_DISPLAY"));
    e.remove(QStringLiteral("QT_QPA_PLATFORM"));
    for (auto it = env.begin(); it != env.end(); ++it)
        e.insert(it.key(), it.value());
    process.setProcessEnvironment(e);
    process.setWorkingDirectory(folder);
    if (fileSizeLimitKiB > 0)
        process.start(QStringLiteral("/bin/sh"),
                      QStringList{QStringLiteral("-c"),
                                  QStringLiteral("ulimit -f %1 && exec \"$0\" \"$@\"").arg(fileSizeLimitKiB),
                                  QStringLiteral(KYLN_BINARY)}
                          + arguments);
    else
        process.start(QStringLiteral(KYLN_BINARY), arguments);
    RunResult result;
    if (!process.waitForStarted(30000)) {
        ADD_FAILURE() << "kyln did not start";
        return result;
    }
    process.write(input);
    // Gives the program end of file on standard input, even when input is empty.
    process.closeWriteChannel();
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    // A crashed or killed run reports -1.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.standardError = QString::fromUtf8(process.readAllStandardError());
    result.standardOutput = QString::fromUtf8(process.readAllStandardOutput());
    return result;
}

QMap<QString, QString> folderState(const QString& folder)
{
    QMap<QString, QString> state;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        // Keys are relative: for folder "/tmp/a", "/tmp/a/b/c.txt" becomes "b/c.txt". The folder
        // must therefore come without a trailing slash.
        state.insert(path.mid(folder.size() + 1),
                     QString::number(info.size()) + QLatin1Char('@')
                         + QString::number(info.lastModified().toMSecsSinceEpoch()));
    }
    return state;
}

} // namespace kybatchtest
