/*
 * Holds what the connector classes share: the parsing of component digits and the choice of class
 * for a kind code.
 */
#include "kyFemConnector.h"

#include "kyBdfNode.h"
#include "kyFemConnectorMPC.h"
#include "kyFemConnectorRBE1.h"
#include "kyFemConnectorRBE2.h"
#include "kyFemConnectorRBE3.h"

#include <QString>

kyFemConnector::kyFemConnector(int kind_) : kind(kind_) {}

kyFemConnector::~kyFemConnector() = default;

bool kyFemConnector::componentValue(const QString& text, int& value)
{
    const QString digits = text.trimmed();
    if (digits.isEmpty() || digits == QLatin1String("0")) {
        value = 0;
        return true;
    }
    // At most six digits keeps toInt within range; the text "123456" becomes the number 123456.
    if (!isComponentString(digits) || digits.size() > 6)
        return false;
    value = digits.toInt();
    return true;
}

// The kind code is also the first value that the connectors write to their binary records, so
// these numbers must stay as they are. The caller owns the new object.
kyFemConnector* kyFemConnector::create(int kind)
{
    switch (kind) {
    case 0: return new kyFemConnectorRBE1;
    case 1: return new kyFemConnectorRBE2;
    case 2: return new kyFemConnectorRBE3;
    case 3: return new kyFemConnectorMPC;
    default: return nullptr;
    }
}
