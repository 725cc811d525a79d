#pragma once
// A rigid element or multipoint constraint of the finite-element model:
// which grid components are independent, which depend on them and, for RBE3
// and MPC, with which weights or coefficients.

#include <QByteArray>

class QIODevice;
class QString;
class kyBdfElementAbstract;

class kyFemConnector
{
public:
    int kind = 0; // 0 RBE1, 1 RBE2, 2 RBE3, 3 MPC
    int id = -1;  // element id or set id

    virtual ~kyFemConnector();
    virtual bool initFromBdf(const kyBdfElementAbstract& card) = 0;
    virtual bool writeBinary(QIODevice& io) const = 0;
    // Reads what follows the kind code.
    virtual bool readBinary(QIODevice& io) = 0;
    // Appends the small-field card.
    virtual bool writeCard(QByteArray& out) const = 0;

    // A new connector of the kind code (0..3), else null.
    static kyFemConnector* create(int kind);

protected:
    explicit kyFemConnector(int kind);
    // The component digits of a card's component text as one number: empty
    // (and "0", the component of a scalar point) gives 0; false when a
    // character is not a digit 1 to 6.
    static bool componentValue(const QString& text, int& value);
};
