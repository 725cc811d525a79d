#include "kyScriptManagerBase.h"

#include <QScriptEngine>
#include <QScriptValue>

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
