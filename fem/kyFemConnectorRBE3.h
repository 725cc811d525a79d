/*
 * Describes a reference node whose motion follows from weighted groups of other nodes, with
 * optional further dependent pairs.
 */
#pragma once
// The connector of an RBE3 card (kind 2).

#include "kyFemConnector.h"
#include "kyNodeComponent.h"
#include "kyRbe3WeightGroup.h"

#include <QVector>

class kyFemConnectorRBE3 : public kyFemConnector
{
public:
    kyFemConnectorRBE3();
    int referenceNode = -1;
    int referenceComponents = 0;
    // One entry per weight on the card, in card order; a group may hold no nodes.
    QVector<kyRbe3WeightGroup> weightGroups;
    QVector<kyNodeComponent> dependents; // the "UM" pairs

    bool initFromBdf(const kyBdfElementAbstract& card) override;
    bool writeBinary(QIODevice& io) const override;
    bool readBinary(QIODevice& io) override;
    bool writeCard(QByteArray& out) const override;
};
