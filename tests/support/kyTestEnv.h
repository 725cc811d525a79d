#pragma once
// Helpers shared by every test program: the temporary folder of the run and
// the location of the optional shared test data.

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace kytest {

// A folder private to this test program run; removed when the program ends.
QString tempRoot();

// A fresh, empty sub-folder of tempRoot() for one test.
QString freshDir(const QString& name);

// The current folder of the test program, tempRoot() + "/work", which is
// also the data folder of the headless services while a test sets none.
QString workDir();
// Sets the headless services' data folder back to workDir(): a test that
// pointed it at its own folder (or cleared it) leaves it so, never empty,
// since a later test's scene would otherwise have no folder of its own.
void resetDataPath();

// Folder of real files written by other tools ("bdf", "stl" below it), or an
// empty string when it is not present on this machine.
QString testDataDir();

// Root of the source tree (for files kept with the tests).
QString sourceDir();

// The whole file; empty when it cannot be read.
QByteArray readBytes(const QString& path);
// Replaces the file's content; false when it cannot be written whole.
bool writeBytes(const QString& path, const QByteArray& bytes);

// Every entry of the folder, hidden ones too, and of the folders below it
// (never through a link), by its path relative to the folder, sorted by
// folder.
QStringList entriesBelow(const QString& folder);

// The default locale ("C", "de_DE") for a scope, the one before after it:
// a test that reads numbers as the user sees them names the locale, so that
// it passes under every language the suite runs in.
class LocaleScope
{
public:
    explicit LocaleScope(const char* name)
    {
        QLocale::setDefault(qstrcmp(name, "C") == 0 ? QLocale::c() : QLocale(QString::fromLatin1(name)));
    }
    ~LocaleScope() { QLocale::setDefault(m_before); }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

private:
    QLocale m_before;
};

// Exit code of a test program whose every selected test was skipped; CTest
// counts such an entry as skipped (SKIP_RETURN_CODE).
constexpr int allSkippedCode = 77;

// How long a test waits for an event that must come (a window exposed or
// activated, a process started): long enough for a machine whose load is
// many times its core count. Reaching it fails the test; a test never
// passes or fails on how soon the event came.
constexpr int eventWaitMs = 120000;

} // namespace kytest

// Skips the current test with a clear message when the shared test data is absent.
#define KY_REQUIRE_TESTDATA(var)                                                    \
    const QString var = kytest::testDataDir();                                      \
    if (var.isEmpty())                                                              \
        GTEST_SKIP() << "shared test data folder not found (set KYLN_TESTDATA)"
