#pragma once
// The session log: a plain text file into which the program appends progress,
// timing and warning lines during one run. One call is one entry; the entry
// ends with CR LF. The file is opened and closed for every entry, in append
// mode, and each entry goes in with one write: runs that share a log file
// (two started in the same second) keep every entry whole.

#include <QString>

#include <atomic>
#include <functional>

class QSettings;

class kySessionLog
{
public:
    // Starts a new log file "kyln_simulator_hh-mm-ss_dd-MM-yyyy.log" in the
    // folder. The folder is not checked and no file is created.
    void setFolder(QString folder);

    // Appends one entry. False when the file could not be opened (no folder
    // set yet, a missing or read-only folder, something else than a folder
    // at its name, something else than a regular file at the file's name,
    // another user's file at it in a folder with the sticky bit, as a save
    // refuses one) or the entry could not be written whole (full disk): the entry is
    // then dropped and the log left as it was. A link at the file's name is
    // never followed: it is removed and the log starts a file of its own,
    // whose first entry says so (on standard error too, with warnings
    // there); another user's link in a folder with the sticky bit is that
    // user's file and stays, and the log is not written.
    bool writeLine(QString text);
    // An entry about something the user should know even without reading
    // the log (a cache or result file that could not be written): with
    // warnings to standard error on (batch runs), it also goes there.
    bool writeWarning(const QString& text);
    void setWarningsToStandardError(bool on);
    // A log that cannot be opened or written whole, for any reason, is said
    // once per log file: on standard error, and through the notice (the
    // main window's status bar; called on the writing thread, under the
    // log's lock, so it must not write to the log).
    void setUnwritableNotice(std::function<void(const QString&)> notice);

    QString getFilePath() const;

private:
    QString m_filePath;
    std::atomic<bool> m_warningsToStandardError{false};
    std::function<void(const QString&)> m_unwritableNotice;
    QString m_unwritableSaidFor; // the log file whose refusal was said
    void sayUnwritable(const QString& why, bool afterOpen = false);
};

extern kySessionLog sessionLog;

// The one application-wide settings object (native format, user scope, the
// organisation and application names set at start-up). Created on first use.
QSettings* appSettings();
// Writes the settings object's changes to the store and drops it; the next
// appSettings() makes a new one, which reads the store afresh (as at the
// next start of the program).
void restartAppSettings();
