#pragma once
// The batch run of the program's arguments: every "-open=FILE" argument runs
// a command file whose lines "-load=", "-install=" and "-save=" call the main
// window's actions in order. Failures are written to standard error with the
// command file and line, and decide the exit code.

#include <QByteArray>
#include <QList>
#include <QString>

class kyWinMain;

class kyBatchRunner
{
public:
    // Exit codes of a run.
    enum ExitCode { Success = 0, CommandFailed = 1, CommandFileUnreadable = 2 };

    explicit kyBatchRunner(kyWinMain* window);

    // Runs the arguments after the program name, as the platform handed them
    // over; returns the exit code. A command file that cannot be read ends
    // the run at once.
    int run(const QList<QByteArray>& arguments);

    // The current value shared by the arguments and lines of the run.
    QString currentValue() const { return m_value; }
    // Number of commands that failed so far.
    int failedCommands() const { return m_failed; }

    // The text "--help" prints.
    static QString usage();

    // Text of an argument or a command-file line: UTF-8 when the bytes are
    // valid UTF-8, else Latin-1. Bytes that hold a NUL give the null text:
    // the run refuses them first (nulRefusal).
    static QString decode(const QByteArray& bytes);
    // Why an argument or a line is refused for a NUL byte in it (naming the
    // byte); empty when it holds none.
    static QString nulRefusal(const QByteArray& bytes);

private:
    // Takes the path by value: the current value changes while it runs.
    bool runCommandFile(QString path);
    void runLine(const QByteArray& bytes, const QString& where);
    void runCommand(const QString& key, const QString& where);
    // The window's action of the key; false when it could not run (said).
    bool runAction(const QString& key, const QString& value, const QString& where);
    void report(const QString& where, const QString& message);

    kyWinMain* m_window;
    QString m_value;
    int m_failed = 0;
};
