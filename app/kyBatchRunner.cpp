#include "kyBatchRunner.h"

#include "kyWinMain.h"

#include "common/kyFileNameBytes.h"
#include "common/kyMainServices.h"
#include "common/kyPromptService.h"
#include "common/kySaveTransaction.h"
#include "common/kySessionLog.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

const QString openKey = QStringLiteral("-open");
const QStringList commandKeys = {QStringLiteral("-load"), QStringLiteral("-install"), QStringLiteral("-save")};

// A command file is a short list of lines: these bounds keep a wrong file
// (a device, a huge log) from taking the memory of the process.
constexpr qint64 maxCommandFileBytes = qint64(64) << 20;
constexpr qint64 maxCommandLineBytes = qint64(1) << 20;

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
    // A NUL would end the name where the system reads it, so that the file
    // opened is not the one the text names: no text is made of such bytes.
    if (bytes.contains('\0'))
        return QString();
    return kyFileNameFromBytes(bytes);
}

QString kyBatchRunner::nulRefusal(const QByteArray& bytes)
{
    const int nul = bytes.indexOf('\0');
    if (nul < 0)
        return QString();
    return QStringLiteral("holds a NUL byte at byte %1").arg(nul + 1);
}

void kyBatchRunner::report(const QString& where, const QString& message)
{
    writeError(where + QStringLiteral(": ") + message);
    sessionLog.writeLine(where + QStringLiteral(": ") + message);
}

QString kyBatchRunner::usage()
{
    return QStringLiteral(
        "Usage: kyln -open=FILE [-open=FILE ...]\n"
        "Runs the command files in order. Each line of a command file is a key, \"=\" and a value:\n"
        "  -load=PROJECT.kvr  opens the project and calculates it\n"
        "  -install=FILE      installs a fastening file into the current stage (a name containing\n"
        "                     \".slv\" is a hole list that gets the default fasteners, then the\n"
        "                     calculation runs; any other name is an installed-fixtures file)\n"
        "  -save=FILE         appends the result tables to FILE and, in FILE's folder, to its name\n"
        "                     less its last four characters followed by \"_allGaps.dat\" and\n"
        "                     \"_allNodes.dat\"\n"
        "Relative paths are taken from the current folder. Lines that do not start with \"-\" are\n"
        "ignored; a line holding a NUL byte is refused. Exit codes: 0 every command succeeded,\n"
        "1 a command failed or a line named no command, 2 a command file could not be read.\n");
}

int kyBatchRunner::run(const QList<QByteArray>& arguments)
{
    // Caches and gap files that cannot be written are said on standard error.
    sessionLog.setWarningsToStandardError(true);
    // A save that finds another save of its folders waits for it, up to its
    // bound, without a window (no event loop runs).
    kySaveTransaction::setWaitShown(false);
    // A file size limit makes a write fail (and be reported) instead of
    // ending the run.
    std::signal(SIGXFSZ, SIG_IGN);
    for (const QByteArray& raw : arguments)
        if (raw == "--help" || raw == "-help" || raw == "-h") {
            const QByteArray text = usage().toUtf8();
            std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
            std::fflush(stdout);
            return Success;
        }
    int position = 0;
    for (const QByteArray& raw : arguments) {
        ++position;
        // An argument cannot hold a NUL when the system hands it over; one
        // given here otherwise is refused as a command file that cannot be
        // named.
        const QString nul = nulRefusal(raw);
        if (!nul.isEmpty()) {
            writeError(QStringLiteral("argument %1 %2; the run ends").arg(position).arg(nul));
            return CommandFileUnreadable;
        }
        const QString argument = decode(raw);
        const QStringList parts = argument.split(QLatin1Char('='), Qt::KeepEmptyParts, Qt::CaseSensitive);
        if (parts.size() == 2)
            m_value = parts.at(1);
        if (parts.at(0) != openKey) {
            writeError(QStringLiteral("argument %1 \"%2\" ignored (a command file is run with -open=FILE)")
                           .arg(position)
                           .arg(shownName(argument)));
            continue;
        }
        // A "-open" without a value of its own names no command file.
        if (parts.size() != 2) {
            writeError(QStringLiteral("argument %1 \"%2\": -open needs the command file as -open=FILE")
                           .arg(position)
                           .arg(shownName(argument)));
            return CommandFileUnreadable;
        }
        if (!runCommandFile(m_value))
            return CommandFileUnreadable;
    }
    return m_failed > 0 ? CommandFailed : Success;
}

bool kyBatchRunner::runCommandFile(QString path)
{
    // Unbuffered: each line runs as soon as it has arrived, also from a pipe.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        writeError(QStringLiteral("%1: cannot read the command file: %2").arg(shownName(path), file.errorString()));
        return false;
    }
    auto refuse = [&path](const QString& why) {
        writeError(QStringLiteral("%1: %2").arg(shownName(path), why));
        return false;
    };
    const QString tooLarge = QStringLiteral("the command file is larger than %1 bytes; the rest is not run")
                                 .arg(maxCommandFileBytes);
    if (!file.isSequential() && file.size() > maxCommandFileBytes)
        return refuse(QStringLiteral("the command file is larger than %1 bytes; nothing is run")
                          .arg(maxCommandFileBytes));
    // Read up to the end of whatever the file is (a regular file, a pipe, a
    // terminal): only a read that gives nothing ends it.
    QByteArray pending;
    qint64 total = 0;
    bool atEnd = false;
    int lineNumber = 0;
    char piece[1 << 16];
    for (;;) {
        const int newline = pending.indexOf('\n');
        if (newline < 0 && !atEnd) {
            if (pending.size() > maxCommandLineBytes)
                return refuse(QStringLiteral("line %1 is longer than %2 bytes; the rest is not run")
                                  .arg(lineNumber + 1)
                                  .arg(maxCommandLineBytes));
            const ssize_t got = ::read(file.handle(), piece, sizeof piece);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return refuse(QStringLiteral("reading the command file failed: %1")
                                  .arg(QString::fromLocal8Bit(std::strerror(errno))));
            if (got == 0) {
                atEnd = true;
                continue;
            }
            total += got;
            if (total > maxCommandFileBytes)
                return refuse(tooLarge);
            pending.append(piece, int(got));
            continue;
        }
        if (newline < 0 && pending.isEmpty())
            return true;
        const int length = newline < 0 ? pending.size() : newline + 1;
        ++lineNumber;
        if (length > maxCommandLineBytes + 1)
            return refuse(QStringLiteral("line %1 is longer than %2 bytes; the rest is not run")
                              .arg(lineNumber)
                              .arg(maxCommandLineBytes));
        const QByteArray bytes = pending.left(length);
        pending.remove(0, length);
        runLine(bytes, QStringLiteral("%1:%2").arg(shownName(path)).arg(lineNumber));
    }
}

void kyBatchRunner::runLine(const QByteArray& bytes, const QString& where)
{
    // The text after a NUL would be dropped where the value is used (the
    // file opened or written would be another than the line names): the
    // line is refused as a whole and the current value stays.
    const QString nul = nulRefusal(bytes);
    if (!nul.isEmpty()) {
        ++m_failed;
        report(where, QStringLiteral("the line %1 (a command file is text, UTF-8 or Latin-1); line skipped").arg(nul));
        return;
    }
    const QString line = decode(bytes);
    const QStringList parts = line.split(QLatin1Char('='), Qt::KeepEmptyParts, Qt::CaseSensitive);
    const QString key = parts.at(0);
    if (parts.size() == 2) {
        m_value = parts.at(1).trimmed();
        if (commandKeys.contains(key) && !m_value.isEmpty()) {
            runCommand(key, where);
            return;
        }
    }
    // A command with no value of its own would act on whatever file the
    // last value named (the command file itself at the start), one with an
    // empty value on no file at all (or, for -save, on tables named
    // "_allGaps.dat" in the current folder): it is reported and skipped.
    const bool noValue = parts.size() != 2 ? commandKeys.contains(key.trimmed())
                                           : commandKeys.contains(key) && m_value.isEmpty();
    if (noValue) {
        ++m_failed;
        report(where, QStringLiteral("%1 has no value of its own (write %1=FILE); line skipped").arg(key.trimmed()));
        return;
    }
    const QString named = (parts.size() == 2 ? key : key.trimmed());
    if (line.startsWith(QLatin1Char('-'))) {
        // "-open" is a key of the command line; inside a command file it is
        // ignored.
        if (named == openKey)
            return;
        ++m_failed;
        const QString hint = commandKeys.contains(named.trimmed())
                                 ? QStringLiteral(" (a blank around the key)")
                                 : QString();
        report(where, QStringLiteral("\"%1\" is not a command%2; the commands are -load=, -install= and -save=; "
                                     "line skipped")
                          .arg(shownName(named), hint));
        return;
    }
    if (commandKeys.contains(key.trimmed().remove(QChar(0xfeff))))
        report(where, QStringLiteral("\"%1\" is not a command (blank or byte-order mark around the key); "
                                     "line ignored")
                          .arg(shownName(key)));
}

void kyBatchRunner::runCommand(const QString& key, const QString& where)
{
    const QString value = m_value;
    // The command as its messages name it (a name too long to read kept by
    // its start and its end).
    const QString command = key + QLatin1Char('=') + shownName(value);
    m_window->takeFailures();
    // The session log says which command the lines after it belong to: the
    // failures below are in it already, from where they happened.
    sessionLog.writeLine(where + QStringLiteral(": ") + command);
    // A failure box shown while the command runs usually says the failure
    // the command then reports: it is written once, in the command's line.
    kyUnattendedPrompts& boxes = unattendedPrompts();
    struct Hold {
        kyUnattendedPrompts& boxes;
        explicit Hold(kyUnattendedPrompts& b) : boxes(b) { boxes.setHoldFailureBoxes(true); }
        ~Hold() { boxes.setHoldFailureBoxes(false); }
    };
    QStringList failures;
    QList<kyUnattendedPrompts::HeldBox> held;
    bool ran = true;
    {
        Hold hold(boxes);
        ran = runAction(key, value, where);
        failures = m_window->takeFailures();
        held = boxes.takeHeldBoxes();
    }
    failures.removeDuplicates();
    // A box is said by a failure that holds each line of its text.
    for (const kyUnattendedPrompts::HeldBox& box : held) {
        const QStringList lines = box.text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        bool said = false;
        for (const QString& message : failures) {
            bool all = !lines.isEmpty();
            for (const QString& line : lines)
                all = all && message.contains(line.trimmed());
            said = said || all;
        }
        if (!said)
            boxes.writeHeld(box);
    }
    if (!ran) {
        ++m_failed;
        return;
    }
    if (failures.isEmpty())
        return;
    ++m_failed;
    for (const QString& message : failures)
        writeError(where + QStringLiteral(": ") + command + QStringLiteral(": ") + message);
}

bool kyBatchRunner::runAction(const QString& key, const QString& value, const QString& where)
{
    const QString command = key + QLatin1Char('=') + shownName(value);
    if (key == commandKeys.at(0)) {
        m_window->onActionOpenProject(value);
    } else if (key == commandKeys.at(1)) {
        if (!m_window->currentScene()) {
            report(where, command + QStringLiteral(": no project is open"));
            return false;
        }
        m_window->onActionLoadFastenings(value);
    } else {
        m_window->onActionSaveData(value);
    }
    return true;
}
