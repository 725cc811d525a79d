#pragma once
// An element of the finite-element model, made from its element card: ids,
// corner and extra (mid-side, mid-edge) nodes, with its card writer and its
// binary record.

#include <QByteArray>
#include <QString>

class QIODevice;
class kyBdfElementAbstract;

class kyFemElement
{
public:
    int type = 0;       // type code, 0 CTRIA3 .. 11 CBUSH
    int id = -1;
    int propertyId = -1;
    int spare1 = -1;    // carried in the binary record, set by nothing
    int spare2 = -1;
    unsigned cornerCount = 0;
    int* corners = nullptr;   // corner node ids, 0 until filled
    unsigned extraCount = 0;
    int* extras = nullptr;    // extra node ids; 0 for one the card leaves blank

    // The common head of the card: name, id, property id and the nodes up to
    // the last non-zero extra node, without a line end.
    virtual void writeCardSmall(QByteArray& out, const QString& cardName) const;
    virtual void writeCardLarge(QByteArray& out, const QString& cardName) const;
    virtual ~kyFemElement();
    virtual bool initFromBdf(const kyBdfElementAbstract& card);
    virtual bool writeBinary(QIODevice& io) const;
    // Reads what follows the type code; false on a value that does not match.
    virtual bool readBinary(QIODevice& io);
    // Appends the complete card.
    virtual void writeCard(QByteArray& out) const = 0;

    kyFemElement(const kyFemElement&) = delete;
    kyFemElement& operator=(const kyFemElement&) = delete;

    // A new element of the class that the card name asks for, else null.
    static kyFemElement* create(const QString& cardName);
    // A new element of the type code (0..11), else null.
    static kyFemElement* createByType(int type);

protected:
    kyFemElement(int type, unsigned cornerCount, unsigned extraCount);
    // The number of extra nodes the head writes (up to the last non-zero one).
    unsigned writtenExtraCount() const;
};
