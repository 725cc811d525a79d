#pragma once
// SPC: Single-point constraint: SID G1 C1 D1 G2 C2 D2.

#include "kyBdfElementAbstract.h"

class kyBdfElementSpc : public kyBdfElementAbstract
{
public:
    kyBdfElementSpc()
        : kyBdfElementAbstract(QStringLiteral("SPC"))
    {
        buildFields(kLayout, m_slots);
    }
    ~kyBdfElementSpc() override { destroyFields(); }
    // G1 and G2 when defined, each through the scalar-point map when its
    // component text is empty or "0", else through the grid map.
    void renumberGrids(const int* gridMap, int gridCount, const int* pointMap, int pointCount) override
    {
        for (int g = 1; g <= 4; g += 3) {
            const QString c = fields.at(g + 1)->stringValue();
            const bool scalar = c.isEmpty() || c == QLatin1String("0");
            renumberField(fields.at(g), scalar ? pointMap : gridMap, scalar ? pointCount : gridCount, true);
        }
    }

private:
    static constexpr const char* kLayout = "iisfisf";
    alignas(8) char m_slots[kyBdfSlotBytes(kLayout)];
};
