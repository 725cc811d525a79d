#pragma once
// The script log: the user's edits recorded as a script file that the script
// runner can play back. The file "<root>/Simulator_scripts/<project base>.js"
// starts with a comment line holding its creation time and the project's
// path; every later line is one statement. The log of another project of the
// same file name is kept: the new log then takes the name
// "<project base>_<n>.js" with the first n from 2 that is free. The file is opened and closed for every line; its text is
// Latin-1, like every 8-bit file of the system.

#include <QString>

class QFile;

class kyScriptLog
{
public:
    kyScriptLog() = default;
    ~kyScriptLog();
    kyScriptLog(const kyScriptLog&) = delete;
    kyScriptLog& operator=(const kyScriptLog&) = delete;

    // Starts a new log for the project under the root folder (replacing an
    // earlier log of the same project): 0, or 1 when the folder or file
    // cannot be made.
    int create(const QString& projectPath, const QString& rootFolder);
    // How many names a project base may take before create gives up.
    static constexpr int maxLogNames = 1000;
    // Appends one statement line: 0, 2 no log started, 3 the file cannot be
    // opened or written.
    int append(const QString& statement);

    // The path of the current log; empty before the first create.
    QString filePath() const { return m_path; }

    // The text as a script string literal: in double quotes, with backslash,
    // quote, control characters and characters beyond ASCII escaped, so that
    // any name or path reads back as itself and cannot end the literal early.
    static QString quoted(const QString& text);

private:
    QString m_path;
    QFile* m_file = nullptr;
};
