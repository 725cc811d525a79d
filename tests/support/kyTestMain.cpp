// main() of every test program: an application object, and a private home and
// settings folder so that no test touches the user's files or settings.

#include "kyTestEnv.h"

#include "common/kyPromptService.h"
#include "common/kySessionLog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    const QString root = kytest::tempRoot();
    QDir(root).mkpath("home");
    QDir(root).mkpath("config");
    QDir(root).mkpath("log");
    QDir(root).mkpath("work"); // kytest::workDir()
    qputenv("HOME", QFile::encodeName(root + "/home"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + "/config"));
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Velmar-test");
    QCoreApplication::setApplicationName("kyln_PXT-test");

    // Tests never wait for a person: every modal question gets its default answer.
    kyPromptService::setUnattended(true);
    // Log entries of the code under test go to a private folder.
    sessionLog.setFolder(root + "/log");
    // Side files that the code writes into the current folder stay in the
    // private tree too.
    QDir::setCurrent(kytest::workDir());
    kytest::resetDataPath();

    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    // Every selected test skipped (e.g. the shared test data is absent): the code
    // CTest's SKIP_RETURN_CODE reports as skipped rather than passed.
    const ::testing::UnitTest* unit = ::testing::UnitTest::GetInstance();
    if (rc == 0 && unit->test_to_run_count() > 0 && unit->skipped_test_count() == unit->test_to_run_count())
        return kytest::allSkippedCode;
    return rc;
}
