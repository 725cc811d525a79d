// The binary initial-gap stencil file: every stencil read, then written again
// and read back, and the degenerate-quadrangle search over what was read.
#include "kyFuzzSupport.h"

#include "gaps/kyStencil.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kyFuzzSupport::init();
    const QString path =
        kyFuzzSupport::writeFile("stencil.bin", QByteArray(reinterpret_cast<const char*>(data), int(size)));
    QVector<kyStencil*> stencils;
    if (kyStencil::loadFile(path, stencils) == 0) {
        for (const kyStencil* s : stencils) {
            s->findDegenerateQuadrangle();
            for (int i = 0; i < s->masterIndices.size(); ++i)
                s->masterPoint(i);
        }
        const QString again = kyFuzzSupport::writeFile("again.bin", QByteArray());
        QVector<kyStencil*> back;
        if (!kyStencil::saveFile(again, stencils) || kyStencil::loadFile(again, back) != 0
            || back.size() != stencils.size())
            std::abort();
        qDeleteAll(back);
    }
    qDeleteAll(stencils);
    return 0;
}
