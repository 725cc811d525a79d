/*
 * Stores one independent node against a list of dependent nodes that share a single component set.
 */
#pragma once
// The connector of an RBE2 card (kind 1).

#include "kyFemConnector.h"


#include <QVector>

class kyFemConnectorRBE2 : public kyFemConnector
{
public:
    kyFemConnectorRBE2();
    // Stays -1 until a card or record is read; both readers refuse a value below 1.
    int independentNode = -1;
    int dependentComponents = 0;
    QVector<int> dependentNodes;

    bool initFromBdf(const kyBdfElementAbstract& card) override;
    bool writeBinary(QIODevice& io) const override;
    bool readBinary(QIODevice& io) override;
    bool writeCard(QByteArray& out) const override;
};
