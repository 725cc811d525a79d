#pragma once
// Main-window services for the tests of the edit commands and the scripts:
// the headless services with a scene that the test sets, the script
// statements appended (kept in memory, and written to a script log when one
// is given), and an open of the script function that the test provides.
// Registered as the services in force while it exists.

#include "common/kyHeadlessServices.h"

#include <QStringList>

#include <functional>

class kyScriptLog;

namespace kytest {

class kyTestServices : public kyHeadlessServices
{
public:
    kyTestServices();
    ~kyTestServices() override;

    int appendScriptStatement(const QString& statement) override;
    bool openProjectForScript(const QString& path) override;
    void projectChangedOutsideHistory() override { ++changesOutsideHistory; }
    void setScriptLogEnabled(bool on) override { scriptLogEnabled = on; }
    void rebuildHoleTree() override { ++holeTreeRebuilds; }
    void rebuildProbeTree() override { ++probeTreeRebuilds; }
    void updateView() override { ++viewUpdates; }
    void showSelectionMode(int mode) override { shownSelectionMode = mode; }

    QStringList statements;
    kyScriptLog* log = nullptr; // also written to when set
    std::function<void(const QString&)> openForScript;
    bool scriptLogEnabled = false;
    int holeTreeRebuilds = 0;
    int probeTreeRebuilds = 0;
    int viewUpdates = 0;
    int shownSelectionMode = -1;
    int changesOutsideHistory = 0;
};

} // namespace kytest
