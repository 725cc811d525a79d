#include "kyScriptManagerBase.h"

#include <QElapsedTimer>
#include <QScriptEngine>
#include <QScriptValue>
#include <QTimer>

kyScriptManagerBase* currentScriptManager = nullptr;

kyScriptManagerBase::kyScriptManagerBase()
    : scriptEngine(new QScriptEngine)
{
    currentScriptManager = this;
}

kyScriptManagerBase::~kyScriptManagerBase()
{
    delete scriptEngine;
    scriptEngine = nullptr;
    scene = nullptr;
    if (currentScriptManager == this)
        currentScriptManager = nullptr;
}

QString kyScriptManagerBase::evaluate(const QString& program, const QString& fileName)
{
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
    m_nativeTime = 0;
    QElapsedTimer clock;
    clock.start();
    QTimer watch;
    watch.setInterval(interval);
    QObject::connect(&watch, &QTimer::timeout, [&]() {
        if (timeLimitMs > 0 && clock.nsecsElapsed() - m_nativeTime > qint64(timeLimitMs) * 1000000)
            stop(QStringLiteral("Script stopped: it ran longer than its time-out of %1 s")
                     .arg(double(timeLimitMs) / 1000.0));
    });
    watch.start();
    scriptEngine->setProcessEventsInterval(interval);
    const QString message = evaluate(program, fileName);
    scriptEngine->setProcessEventsInterval(-1);
    m_running = false;
    return message;
}

void kyScriptManagerBase::stop(const QString& message)
{
    if (m_running && scriptEngine->isEvaluating())
        scriptEngine->abortEvaluation(QScriptValue(message));
}
