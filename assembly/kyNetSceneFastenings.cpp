#include "assembly/kyNetScene.h"

#include <QStringList>

bool kyNetScene::readSlvFile(const QString& path)
{
    Q_UNUSED(path);
    return false;
}

int kyNetScene::runFastenerCommand(int partIndex, const QStringList& holeNames, const QString& fixtureName,
                                   bool remove, bool& warnings)
{
    Q_UNUSED(partIndex);
    Q_UNUSED(holeNames);
    Q_UNUSED(fixtureName);
    Q_UNUSED(remove);
    warnings = false;
    return 0;
}

QByteArray kyNetScene::slvText() const
{
    return QByteArray();
}

QByteArray kyNetScene::fastenerTableText() const
{
    return QByteArray();
}
