#pragma once
// The connector of an MPC card (kind 3).

#include "kyFemConnector.h"
#include "kyNodeComponent.h"

#include <QVector>

class kyFemConnectorMPC : public kyFemConnector
{
public:
    kyFemConnectorMPC();
    QVector<kyNodeComponent> terms;
    QVector<float> coefficients; // one per term

    bool initFromBdf(const kyBdfElementAbstract& card) override;
    bool writeBinary(QIODevice& io) const override;
    bool readBinary(QIODevice& io) override;
    bool writeCard(QByteArray& out) const override;
};
