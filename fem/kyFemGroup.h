#pragma once
// A property group of the finite-element model: the property id that
// elements name, the material ids it refers to and its numeric values.

#include <QByteArray>
#include <QString>

class QIODevice;
class kyBdfElementAbstract;

// "Group" followed by the id, at least two digits (Group05, Group123).
QString groupName(int id);

class kyFemGroup
{
public:
    int type = 0;        // kind code: 1 PFAST .. 7 PBUSH
    QString name;
    int id = 0;
    int idCount = 0;
    int* ids = nullptr;      // material ids, -1 each until filled
    int valueCount = 0;
    float* values = nullptr; // property values, 0 each until filled
    int spare1 = -1;         // carried in the binary record, set by nothing
    int spare2 = -1;

    virtual ~kyFemGroup();
    kyFemGroup(const kyFemGroup&) = delete;
    kyFemGroup& operator=(const kyFemGroup&) = delete;

    // The first referenced id; -1 for a group that holds none.
    virtual int materialId() const;
    virtual void setMaterialId(int mid);
    virtual bool initFromBdf(const kyBdfElementAbstract& card) = 0;
    virtual bool writeBinary(QIODevice& io) const;
    // Reads what follows the type code.
    virtual bool readBinary(QIODevice& io);
    // Appends the property card (nothing for PBEAM and PFAST).
    virtual void writeCard(QByteArray& out) const = 0;

    // A new group of the kind code (1..7), else null.
    static kyFemGroup* create(int type);

protected:
    kyFemGroup(int type, int idCount, int valueCount);
    // The common first step of every fill: the PID and the name.
    bool initId(const kyBdfElementAbstract& card);
};
