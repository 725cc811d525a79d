// The fixture library file: a library that reads is written again and reads
// back with as many prototypes.
#include "kyFuzzSupport.h"

#include "assembly/kyFixtureLibrary.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kyFuzzSupport::init();
    const QString path = kyFuzzSupport::writeFile("fixlib.dat", kyFuzzSupport::bytes(data, size));
    kyFixtureLibrary library;
    if (library.read(path)) {
        const QString again = kyFuzzSupport::writeFile("fixlib-again.dat", library.toBytes());
        kyFixtureLibrary back;
        if (!back.read(again) || back.prototypes.size() != library.prototypes.size())
            std::abort();
    }
    return 0;
}
