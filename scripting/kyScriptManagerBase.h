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
#include <QtGlobal>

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
    // Runs the program as evaluate does while the application stays
    // responsive: events are processed as it runs (at least every 50 ms
    // between two statements, however long each statement spends in the
    // engine's own functions), stop() ends it, and so does the time limit
    // (milliseconds of the wall clock from the start, 0 for none; the time
    // spent inside the native functions counts as any other). A program
    // ended so gives the text of its ending as its message. One call of an
    // engine function (a join of a huge array) or of a native is not cut
    // short: it ends first.
    QString evaluateStoppable(const QString& program, const QString& fileName, int timeLimitMs);
    // Ends the program that evaluateStoppable runs, with the message as its
    // result; nothing when none runs. The request holds until the program
    // has ended: a program that catches the engine's abort in its own
    // try/catch is asked again before each of its statements and calls, so
    // the catch cannot keep it running. A second request keeps the first
    // message.
    void stop(const QString& message);
    bool isRunning() const { return m_running; }
    // The text of a result code.
    virtual QString errorText(int code) const = 0;

    // The engine; its global object holds the natives and every global
    // variable that scripts define, for the manager's whole life.
    QScriptEngine* scriptEngine = nullptr;
    // The scene of the open project (borrowed): set by the open driver after
    // a successful open, cleared whenever that scene goes away.
    kyNetScene* scene = nullptr;
    // Why a native of the program that runs refused its statement (the words
    // after the text of its result code); cleared when a program starts.
    QString notAppliedReason;

private:
    // Processes the events while a stoppable program runs, between its
    // statements (see the source).
    class EventPump;
    // Asks the engine to end the program with the stop's message.
    void abortAgain();
    EventPump* m_pump = nullptr;
    bool m_running = false;
    bool m_stopping = false; // a stop was asked for the program that runs
    QString m_stopMessage;
};

// The one script manager, null while none exists.
extern kyScriptManagerBase* currentScriptManager;
