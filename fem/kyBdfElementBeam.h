#pragma once
// CBEAM: Beam: EID PID GA GB X1/G0 X2 X3 OFFT/BIT PA PB W1A-W3B SA SB.

#include "kyBdfElementAbstract.h"

class kyBdfElementBeam : public kyBdfElementAbstract
{
public:
    kyBdfElementBeam()
        : kyBdfElementAbstract(QStringLiteral("CBEAM"))
    {
        buildFields(kLayout, m_slots);
    }
    ~kyBdfElementBeam() override { destroyFields(); }
    // As a bar, then the warping grids SA and SB when defined.
    void renumberNodes(const int* map, int count) override
    {
        renumberEndsAndOrientation(map, count);
        renumberField(fields.at(16), map, count, true);
        renumberField(fields.at(17), map, count, true);
    }

private:
    static constexpr const char* kLayout = "iiiiuuuuiiffffffii";
    alignas(8) char m_slots[kyBdfSlotBytes(kLayout)];
};
