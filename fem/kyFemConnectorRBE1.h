/*
 * Keeps the two sides of a rigid element as separate lists of pairs.
 */
#pragma once
// The connector of an RBE1 card (kind 0).

#include "kyFemConnector.h"
#include "kyNodeComponent.h"

#include <QVector>

class kyFemConnectorRBE1 : public kyFemConnector
{
public:
    kyFemConnectorRBE1();
    // Each pair holds a node id and its component digits packed into one number, such as 123.
    QVector<kyNodeComponent> independents;
    QVector<kyNodeComponent> dependents;

    bool initFromBdf(const kyBdfElementAbstract& card) override;
    bool writeBinary(QIODevice& io) const override;
    bool readBinary(QIODevice& io) override;
    bool writeCard(QByteArray& out) const override;
};
