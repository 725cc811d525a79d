// The stencil text file (".stg"): parsed for a scene of four parts; every
// block of a file that reads becomes a stencil whose interpolation is built
// and evaluated (all three types), and a stencil written back reads again.
// The second part of the input (after "%%%%") is read as a gravity-load list.
#include "kyFuzzSupport.h"

#include "gaps/kyGravityList.h"
#include "gaps/kyInterpolationSettings.h"
#include "gaps/kyStencil.h"
#include "gaps/kyStgFile.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kyFuzzSupport::init();
    const QList<QByteArray> parts = kyFuzzSupport::split(data, size, 2);
    kyStgFile file;
    if (file.parse(parts.at(0), 4) == kyStgFile::Ok) {
        for (const kyStgFile::SlotBlock& block : file.blocks) {
            kyStencil s(block.partA, block.partB);
            kyStgFile::fillStencil(block, s, {});
            kyInterpolationSettings settings;
            settings.gridFactor = 20;
            settings.degree = 1;
            for (int type : {1, 2}) {
                settings.type = type;
                s.rebuildInterpolation(&settings);
            }
            const kyV3d tolerance(10.0f, 10.0f, 1.0f);
            bool finite = true;
            for (int i = 0; i < s.pointCount(); ++i) {
                const kyStgPoint p = s.pointAt(i);
                for (int type = 0; type < 3; ++type)
                    s.gapAt(kyV3d(p.x + 0.5f, p.y - 0.25f, p.z), type, tolerance);
                finite = finite && std::isfinite(p.value);
            }
            if (finite) {
                kyStgFile back;
                if (back.parse(kyStgFile::write(s, {}), 4) != kyStgFile::Ok || back.blocks.size() != 1
                    || back.blocks.at(0).pointCount != s.pointCount())
                    std::abort();
            }
        }
    }
    kyGravityList list;
    if (list.parse(parts.at(1), QStringLiteral("/f"), 3) == kyGravityList::Ok && !(list.gravity().squaredLength() > 0.0f))
        std::abort();
    return 0;
}
