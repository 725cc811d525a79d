// Binary records of the finite-element entities: the first byte picks the
// kind of entity (element, property group, material, coordinate system or
// rigid element / MPC), the second its type; the rest is its record.
#include "kyFuzzSupport.h"

#include "fem/kyCoordSystem.h"
#include "fem/kyFemConnector.h"
#include "fem/kyFemElement.h"
#include "fem/kyFemGroup.h"
#include "fem/kyFemMaterial.h"

#include <QBuffer>

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kyFuzzSupport::init();
    if (size < 2)
        return 0;
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data + 2), int(size - 2));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    const int type = data[1] % 16;
    switch (data[0] % 5) {
    case 0:
        if (std::unique_ptr<kyFemElement> e{kyFemElement::createByType(type)})
            e->readBinary(device);
        break;
    case 1:
        if (std::unique_ptr<kyFemGroup> g{kyFemGroup::create(type)})
            g->readBinary(device);
        break;
    case 2:
        if (std::unique_ptr<kyFemMaterial> m{kyFemMaterial::create(type)})
            m->readBinary(device);
        break;
    case 3:
        if (std::unique_ptr<kyCoordSystem> c{kyCoordSystem::create(type)})
            c->readBinary(device);
        break;
    default:
        if (std::unique_ptr<kyFemConnector> c{kyFemConnector::create(type)})
            c->readBinary(device);
        break;
    }
    return 0;
}
