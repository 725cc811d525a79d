#pragma once
// Helpers of the initial-gap tool tests: the session log of one test.

#include <QByteArray>
#include <QString>

namespace kygapstest {

// Points the session log at a fresh file of the test's folder.
void freshSessionLog(const QString& tag);
// What the session log holds so far.
QByteArray sessionLogText();

} // namespace kygapstest
