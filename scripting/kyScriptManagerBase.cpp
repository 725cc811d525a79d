#include "kyScriptManagerBase.h"

#include "common/kyNumberText.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScriptEngine>
#include <QScriptEngineAgent>
#include <QScriptValue>
#include <QTimer>

#include <time.h>

kyScriptManagerBase* currentScriptManager = nullptr;

namespace {

// Milliseconds of a monotonic clock of a few milliseconds' resolution, cheap
// enough to read before every statement a program runs.
qint64 coarseMilliseconds()
{
#ifdef CLOCK_MONOTONIC_COARSE
    timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &ts) == 0)
        return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
#endif
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

} // namespace

// The engine's own check for events counts loop turns and calls, and spaces
// its checks by the turns it saw per interval: a loop whose every turn
// spends long in the engine's functions (new Array(100000).join("x")) is
// checked only after hundreds of turns, seconds later. The engine calls this
// agent before every statement and at every call instead, and it processes
// the events once the interval has passed, so Stop and the time limit (which
// run in those events) end such a loop at its next statement. Once a stop
// has been asked it asks the engine again at every statement and call: the
// engine's abort is an exception that a try/catch of the program can take,
// and a loop that catches its own errors would go on. It stays installed
// for the manager's life: installing an agent recompiles every script
// function the engine holds.
class kyScriptManagerBase::EventPump : public QScriptEngineAgent
{
public:
    EventPump(QScriptEngine* engine, kyScriptManagerBase* owner)
        : QScriptEngineAgent(engine)
        , m_owner(owner)
    {
    }
    // Events every intervalMs from now on; 0 for none.
    void setInterval(int intervalMs)
    {
        m_interval = intervalMs;
        m_next = coarseMilliseconds() + intervalMs;
    }
    void positionChange(qint64, int, int) override { pump(); }
    void functionEntry(qint64) override { pump(); }
    void functionExit(qint64, const QScriptValue&) override { pump(); }

private:
    void pump()
    {
        if (m_owner->m_stopping) {
            m_owner->abortAgain();
            return;
        }
        if (m_interval <= 0)
            return;
        const qint64 now = coarseMilliseconds();
        if (now < m_next)
            return;
        m_next = now + m_interval;
        QCoreApplication::processEvents();
    }
    kyScriptManagerBase* m_owner;
    int m_interval = 0;
    qint64 m_next = 0;
};

kyScriptManagerBase::kyScriptManagerBase()
    : scriptEngine(new QScriptEngine)
{
    m_pump = new EventPump(scriptEngine, this);
    scriptEngine->setAgent(m_pump);
    currentScriptManager = this;
}

kyScriptManagerBase::~kyScriptManagerBase()
{
    scriptEngine->setAgent(nullptr);
    delete m_pump;
    m_pump = nullptr;
    delete scriptEngine;
    scriptEngine = nullptr;
    scene = nullptr;
    if (currentScriptManager == this)
        currentScriptManager = nullptr;
}

QString kyScriptManagerBase::evaluate(const QString& program, const QString& fileName)
{
    notAppliedReason.clear();
    const QScriptValue r = scriptEngine->evaluate(program, fileName, 1);
    QString message;
    if (r.isError()) {
        if (scriptEngine->hasUncaughtException())
            message = QString::asprintf("Syntax error: file = %s, line number = %d", fileName.toLatin1().constData(),
                                        scriptEngine->uncaughtExceptionLineNumber());
        else
            message = QStringLiteral("Script execute error");
    } else if (r.isNumber()) {
        const int code = r.toInt32();
        if (code != 0)
            message = errorText(code);
    } else if (r.isString()) {
        message = r.toString();
    }
    scriptEngine->clearExceptions();
    return message;
}

QString kyScriptManagerBase::evaluateStoppable(const QString& program, const QString& fileName, int timeLimitMs)
{
    // The engine processes events at this interval while it runs script
    // code; the watch below runs in those events.
    constexpr int interval = 50;
    if (m_running)
        return QStringLiteral("Script execute error");
    m_running = true;
    notAppliedReason.clear();
    // The limit holds for the program's whole run, whatever it calls: a loop
    // that spends its turns in the natives ends as one of script code does.
    QElapsedTimer clock;
    clock.start();
    QTimer watch;
    watch.setInterval(interval);
    QObject::connect(&watch, &QTimer::timeout, [&]() {
        if (timeLimitMs > 0 && clock.elapsed() >= qint64(timeLimitMs))
            stop(QStringLiteral("Script stopped: it ran longer than its time-out of %1 s")
                     .arg(kyShownNumber(double(timeLimitMs) / 1000.0)));
    });
    watch.start();
    scriptEngine->setProcessEventsInterval(interval);
    m_pump->setInterval(interval);
    m_stopping = false;
    m_stopMessage.clear();
    const QString message = evaluate(program, fileName);
    m_pump->setInterval(0);
    scriptEngine->setProcessEventsInterval(-1);
    m_stopping = false;
    m_stopMessage.clear();
    m_running = false;
    return message;
}

void kyScriptManagerBase::stop(const QString& message)
{
    if (!m_running || !scriptEngine->isEvaluating())
        return;
    if (!m_stopping) {
        m_stopping = true;
        m_stopMessage = message;
    }
    abortAgain();
}

void kyScriptManagerBase::abortAgain()
{
    if (scriptEngine->isEvaluating())
        scriptEngine->abortEvaluation(QScriptValue(m_stopMessage));
}
