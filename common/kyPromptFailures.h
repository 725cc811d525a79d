#pragma once
// The warning and critical boxes shown through the prompt service's
// warning() and critical(): how many so far, and the texts of those shown
// after the count stood at mark (the last 16 at most). A caller that reports
// a failure can tell whether the code it ran has already said it.

#include <QStringList>

int promptFailureCount();
QStringList promptFailureTextsSince(int mark);
