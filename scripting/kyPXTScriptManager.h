#pragma once
// The script manager of the simulator: the result codes 0 to 16 of the
// native script functions and their texts, and the natives published in the
// engine's global object under the names the undo commands write in their
// statements, so that a script log runs as a script.

#include "kyScriptManagerBase.h"

#include <QStringList>

class kyPXTScriptManager : public kyScriptManagerBase
{
public:
    kyPXTScriptManager();

    // "OK", "Command arguments count is invalid", ... for 0 to 16;
    // "Undefined error" for any other code.
    QString errorText(int code) const override;
    // Publishes the natives (done by the constructor).
    void registerNatives();
    // The names the natives are published under, in table order.
    static QStringList nativeNames();
};
