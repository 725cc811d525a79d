#pragma once
// The script manager: owns the script engine, publishes the native script
// functions in its global object and evaluates one program text at a time,
// turning the program's value into a message (empty for success). There is
// one manager per program; the native functions reach it, and the scene of
// the open project as the scripting layer sees it, through
// currentScriptManager.
//
// Only the manager and its native adapters see the engine's types.

#include <QString>

class QScriptEngine;
class kyNetScene;

class kyScriptManagerBase
{
public:
    kyScriptManagerBase();
    virtual ~kyScriptManagerBase();
    kyScriptManagerBase(const kyScriptManagerBase&) = delete;
    kyScriptManagerBase& operator=(const kyScriptManagerBase&) = delete;

    // Runs the program (file name and line 1 for the engine's messages):
    // the empty text on success; the text of a native's non-zero result
    // code; "Syntax error: file = <name>, line number = <n>" for an uncaught
    // exception; "Script execute error" for an error value; the string a
    // program evaluates to.
    QString evaluate(const QString& program, const QString& fileName);
    // The text of a result code.
    virtual QString errorText(int code) const = 0;

    // The engine; its global object holds the natives and every global
    // variable that scripts define, for the manager's whole life.
    QScriptEngine* scriptEngine = nullptr;
    // The scene of the open project (borrowed): set by the open driver after
    // a successful open, cleared whenever that scene goes away.
    kyNetScene* scene = nullptr;
};

// The one script manager, null while none exists.
extern kyScriptManagerBase* currentScriptManager;
