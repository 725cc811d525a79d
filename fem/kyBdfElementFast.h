#pragma once
// CFAST: Fastener: EID PID TYPE IDA IDB GS GA GB XS YS ZS.

#include "kyBdfElementAbstract.h"

class kyBdfElementFast : public kyBdfElementAbstract
{
public:
    kyBdfElementFast()
        : kyBdfElementAbstract(QStringLiteral("CFAST"))
    {
        buildFields(kLayout, m_slots);
        setNodeRange(5, 3);
    }
    ~kyBdfElementFast() override { destroyFields(); }

private:
    static constexpr const char* kLayout = "iisiiiiifff";
    alignas(8) char m_slots[kyBdfSlotBytes(kLayout)];
};

// IDA and IDB (fields 3 and 4) of a CFAST card through the map, each when defined.
inline void renumberFastConnections(kyBdfElementAbstract* card, const int* map, int count)
{
    for (int i = 3; i <= 4; ++i) {
        kyBdfField* f = card->fields.at(i);
        const int old = f->intValue();
        if (old == kyBdfUndefinedInt)
            continue;
        const int now = bdfIdMapLookup(old, map, count);
        if (now != old)
            f->setInt(now);
    }
}
