#pragma once
// CBAR: Bar: EID PID GA GB X1/G0 X2 X3 OFFT PA PB W1A-W3B.

#include "kyBdfElementAbstract.h"

class kyBdfElementBar : public kyBdfElementAbstract
{
public:
    kyBdfElementBar()
        : kyBdfElementAbstract(QStringLiteral("CBAR"))
    {
        buildFields(kLayout, m_slots);
    }
    ~kyBdfElementBar() override { destroyFields(); }
    // GA and GB when defined, the orientation when it names a grid.
    void renumberNodes(const int* map, int count) override { renumberEndsAndOrientation(map, count); }

private:
    static constexpr const char* kLayout = "iiiiuuusiiffffff";
    alignas(8) char m_slots[kyBdfSlotBytes(kLayout)];
};
