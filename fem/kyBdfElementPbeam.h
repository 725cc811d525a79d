#pragma once
// PBEAM: Beam property with end A and one further station, end B (48 fields).
// A record with intermediate stations keeps its last station (end B) and the
// lines after the stations; the stations in between are skipped and counted.

#include "kyBdfElementAbstract.h"

class kyBdfElementPbeam : public kyBdfElementAbstract
{
public:
    kyBdfElementPbeam()
        : kyBdfElementAbstract(QStringLiteral("PBEAM"))
    {
        buildFields(kLayout, m_slots);
    }
    ~kyBdfElementPbeam() override { destroyFields(); }

    bool parse(const kyBdfTokens& tokens) override;

    // Intermediate stations that the record held and the card does not keep.
    int skippedStations = 0;

private:
    static constexpr const char* kLayout = "iiffffffffffffffufffffffffffffffffffffffffffffff";
    alignas(8) char m_slots[kyBdfSlotBytes(kLayout)];
};
