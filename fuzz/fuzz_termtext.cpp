// Text blocks of the fixture terms (library and installed-fixtures files): the
// input (cut at its first NUL) is read block after block, each by a term of the
// kind its "type" line names, as the file readers do.
#include "kyFuzzSupport.h"

#include "assembly/kyTermFunctions.h"
#include "assembly/kyThroughConnectionTerm.h"

#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kyFuzzSupport::init();
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    const char* pos = text.data();
    const char* end = pos + size;
    while (*pos) {
        const int kind = readTermKind(pos);
        std::unique_ptr<kyThroughConnectionTerm> term(createTerm(kind));
        if (!term)
            break;
        const char* rest = nullptr;
        if (!term->readText(pos, &rest) || !rest || rest <= pos || rest > end)
            break;
        pos = rest;
    }
    // Every kind on the whole text as well, whatever its type line says.
    for (int kind = 0; kind <= 6; ++kind) {
        std::unique_ptr<kyThroughConnectionTerm> term(createTerm(kind));
        const char* rest = nullptr;
        term->readText(text.data(), &rest);
    }
    return 0;
}
