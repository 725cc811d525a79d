// Token scanners over a NUL-terminated text: the input (cut at its first NUL)
// is read to its end by a rotation of the four scanners.
#include "kyFuzzSupport.h"

#include "common/kyScanners.h"
#include "common/kyV3d.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kyFuzzSupport::init();
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    const char* end = text.data() + size;
    for (int start = 0; start < 4; ++start) {
        const char* pos = text.data();
        char token[32];
        int i = 0;
        float f = 0.0f;
        kyV3d v;
        // Every call moves on or stays at the NUL; the bound stops a scanner that would not.
        for (size_t step = 0, limit = size + 8; step < limit && *pos; ++step) {
            switch ((start + step) % 4) {
            case 0: pos = scanToken(pos, token, int(sizeof token)); break;
            case 1: pos = scanInt(pos, &i); break;
            case 2: pos = scanFloat(pos, &f); break;
            default: pos = scanV3d(pos, &v); break;
            }
            if (pos < text.data() || pos > end)
                __builtin_trap();
        }
    }
    return 0;
}
