// Binary records of the fixture terms (stages file): records read one after
// another from the input, each with its leading type code.
#include "kyFuzzSupport.h"

#include "assembly/kyTermFunctions.h"
#include "assembly/kyThroughConnectionTerm.h"

#include <QBuffer>

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kyFuzzSupport::init();
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    while (!device.atEnd()) {
        const qint64 before = device.pos();
        std::unique_ptr<kyThroughConnectionTerm> term(readTermRecord(&device));
        if (!term || device.pos() <= before)
            break;
    }
    return 0;
}
