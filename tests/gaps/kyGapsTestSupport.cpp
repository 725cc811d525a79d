/*
 * Both helpers work on the shared sessionLog; a log file that cannot be opened reads back as empty
 * bytes.
 */
#include "kyGapsTestSupport.h"

#include "kyTestEnv.h"

#include "common/kySessionLog.h"

#include <QFile>

namespace kygapstest {

void freshSessionLog(const QString& tag)
{
    sessionLog.setFolder(kytest::freshDir(QStringLiteral("log-") + tag));
}

QByteArray sessionLogText()
{
    QFile f(sessionLog.getFilePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace kygapstest
