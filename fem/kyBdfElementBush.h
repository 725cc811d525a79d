#pragma once
// CBUSH: Bush: EID PID GA GB GO/X1 X2 X3 CID S OCID S1-S3.

#include "kyBdfElementAbstract.h"

class kyBdfElementBush : public kyBdfElementAbstract
{
public:
    kyBdfElementBush()
        : kyBdfElementAbstract(QStringLiteral("CBUSH"))
    {
        buildFields(kLayout, m_slots);
    }
    ~kyBdfElementBush() override { destroyFields(); }
    // GA and GB when defined, the orientation when it names a grid.
    void renumberNodes(const int* map, int count) override { renumberEndsAndOrientation(map, count); }

private:
    static constexpr const char* kLayout = "iiiiuuuufufff";
    alignas(8) char m_slots[kyBdfSlotBytes(kLayout)];
};
