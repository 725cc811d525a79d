#pragma once
// PBUSH: Bush property: PID, "K", K1-K6, spare, "RCV", SA ST EA ET.

#include "kyBdfElementAbstract.h"

class kyBdfElementPBush : public kyBdfElementAbstract
{
public:
    kyBdfElementPBush()
        : kyBdfElementAbstract(QStringLiteral("PBUSH"))
    {
        buildFields(kLayout, m_slots);
        fields.at(1)->setString(QStringLiteral("K"));
        fields.at(9)->setString(QStringLiteral("RCV"));
    }
    ~kyBdfElementPBush() override { destroyFields(); }

private:
    static constexpr const char* kLayout = "isffffffssffff";
    alignas(8) char m_slots[kyBdfSlotBytes(kLayout)];
};
