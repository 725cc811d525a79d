/*
 * Holds what both kinds of coordinate system share and picks the subclass for a type code. In a
 * binary record that code comes first: the loader must read it and pass it to create before
 * readBinary can take the rest.
 */
#include "kyCoordSystem.h"

#include "kyCoordSystem1.h"
#include "kyCoordSystem2.h"
#include "kyFemBinary.h"

kyCoordSystem::kyCoordSystem(int type_, int gridCount_) : type(type_), gridCount(gridCount_) {}

kyCoordSystem::~kyCoordSystem() = default;

const int* kyCoordSystem::gridTriple(int) const { return nullptr; }
const int* kyCoordSystem::gridIds() const { return nullptr; }
const float* kyCoordSystem::definingPoints() const { return nullptr; }

bool kyCoordSystem::writeBinary(QIODevice& io) const
{
    kyWriteInt32(io, type);
    kyWriteName(io, name);
    kyWriteInt32(io, gridCount);
    kyWriteInt32(io, id);
    kyWriteInt32(io, secondId);
    return true;
}

bool kyCoordSystem::readBinary(QIODevice& io)
{
    // The stored count must match the one set at construction: a CORD1 object, built with 6,
    // refuses any other. Fields read before a failure stay changed.
    qint32 count = 0;
    return kyReadName(io, name) && kyReadInt32(io, count) && count == gridCount
        && kyReadInt32(io, id) && kyReadInt32(io, secondId);
}

QString kyCoordSystem::cardNameOfType(int type)
{
    static const char* const names[] = {"CORD1C", "CORD1R", "CORD1S", "CORD2C", "CORD2R", "CORD2S"};
    return type >= 1 && type <= 6 ? QString::fromLatin1(names[type - 1]) : QString();
}

kyCoordSystem* kyCoordSystem::create(int type)
{
    if (type >= 1 && type <= 3)
        return new kyCoordSystem1(type);
    if (type >= 4 && type <= 6)
        return new kyCoordSystem2(type);
    return nullptr;
}
