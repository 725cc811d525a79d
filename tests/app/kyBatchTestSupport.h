#pragma once
// Generated projects and runs of the real program for the batch tests.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

class kyGenProject;

namespace kybatchtest {

// Writes a generated project into a fresh folder (options as on the
// generator's command line); the folder is returned in dir.
std::unique_ptr<kyGenProject> generate(const QString& tag, const QStringList& args, QString& dir);

// Removes the project file's stages and installed-fixtures lines, so that the
// project opens with no fixture installed.
void withoutInstalledFixtures(const QString& projectFile);

// Keeps of the initial-gap file's contact pairs only those of the nodes 1 to
// count (the first row of a generated grid of that many nodes a row), so
// that a free part rests on pairs along one line and cannot be solved.
void keepContactPairsOfOneLine(const QString& initialGapFile, int count);

// Sets the gap of every "node node gap" row of the initial-gap file to 0;
// the number of rows.
int zeroInitialGaps(const QString& initialGapFile);

QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);

struct RunResult {
    bool finished = false;
    int exitCode = -1;
    QString standardError;
    QString standardOutput;
};

// Runs the program with the arguments in the folder, with DISPLAY,
// WAYLAND_DISPLAY and QT_QPA_PLATFORM unset unless env sets them; gives up
// after timeoutMs. The input goes to its standard input; a file size limit
// (in KiB, 0 for none) is set for the program alone.
RunResult runKyln(const QStringList& arguments, const QString& folder,
                  const QMap<QString, QString>& env = {}, int timeoutMs = 120000,
                  const QByteArray& input = QByteArray(), int fileSizeLimitKiB = 0);

// Every file below the folder with its size and modification time.
QMap<QString, QString> folderState(const QString& folder);

} // namespace kybatchtest
