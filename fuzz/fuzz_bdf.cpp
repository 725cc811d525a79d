// Bulk-data reader: the input is the main deck, optionally followed by a
// separator line and a second deck that the main one may name in an INCLUDE
// as 'inc.bdf'.
#include "kyFuzzSupport.h"

#include "fem/kyBdfReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kyFuzzSupport::init();
    const QList<QByteArray> parts = kyFuzzSupport::split(data, size, 2);
    const QString deck = kyFuzzSupport::writeFile("main.bdf", parts[0]);
    kyFuzzSupport::writeFile("inc.bdf", parts[1]);
    kyBdfReader reader;
    reader.readFiles(deck, nullptr);
    return 0;
}
