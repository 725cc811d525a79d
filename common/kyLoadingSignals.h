#pragma once
// The four loading signals that readers and model builders emit while they
// work. The view widget provides one such object for the whole run; tests and
// headless runs make their own and connect to it as they like.

#include "kyLogType.h"

#include <QObject>
#include <QString>

class kyLoadingSignals : public QObject
{
    Q_OBJECT
public:
    explicit kyLoadingSignals(QObject* parent = nullptr);

signals:
    void sigLoadingStart();
    void sigLoadingSet(int percent);
    void sigLoadingStop();
    void sigAddLogString(QString text, kyLogType kind);
};
