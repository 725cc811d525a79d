#pragma once
// One argument of a native script function as the natives see it, free of
// the script engine's types: a number (converted as the engine's ToInt32
// does), a string, or anything else.

#include <QString>
#include <QVector>

struct kyScriptValue
{
    enum Kind { Other, Number, String };

    Kind kind = Other;
    int number = 0;
    QString text;

    static kyScriptValue fromNumber(int value)
    {
        kyScriptValue v;
        v.kind = Number;
        v.number = value;
        return v;
    }
    static kyScriptValue fromString(const QString& value)
    {
        kyScriptValue v;
        v.kind = String;
        v.text = value;
        return v;
    }
    bool isNumber() const { return kind == Number; }
    bool isString() const { return kind == String; }
};

using kyScriptArguments = QVector<kyScriptValue>;
