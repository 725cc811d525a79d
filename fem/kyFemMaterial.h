#pragma once
// A material of the finite-element model: its id, a display name and the
// leading numeric parameters of its MAT1, MAT2, MAT8 or MAT9 card.

#include <QByteArray>
#include <QString>
#include <QStringList>

class QIODevice;
class kyBdfElementAbstract;

class kyFemMaterial
{
public:
    int type = 0;       // 1, 2, 8 or 9: the number in the card name
    QString name;       // "Material" followed by the id
    int id = 0;
    int parameterCount = 0;
    float* params = nullptr;
    // The card's fields after the parameters (thermal, stress and
    // coordinate-system data), as the card writer writes them back (an empty
    // text for a blank field), so that materials that differ only there stay
    // apart when a written deck is read again.
    QStringList moreFields;

    virtual ~kyFemMaterial();
    kyFemMaterial(const kyFemMaterial&) = delete;
    kyFemMaterial& operator=(const kyFemMaterial&) = delete;

    // Appends the large-field card under the given card name.
    virtual void writeCard(QByteArray& out, const QString& cardName) const;
    // The labels of the parameters (shared by all materials of the kind).
    virtual const QString* propertyLabels() const;
    virtual const float* parameters() const;
    // Sets parameter index when 0 <= index < parameterCount.
    virtual void setParameter(int index, float value);
    virtual bool initFromBdf(const kyBdfElementAbstract& card);
    virtual void writeCardLarge(QByteArray& out) const = 0;
    virtual bool writeBinary(QIODevice& io) const;
    // Reads what follows the type code.
    virtual bool readBinary(QIODevice& io);

    // MAT1: completes E, G or NU from the other two; false when two or more
    // of them are missing. A value read from a card counts as given when the
    // field was not blank (0 included); any other when it is above 0.
    bool completeIsotropic();

    // A new material of the card's kind (1, 2, 8, 9), else null.
    static kyFemMaterial* create(int type);

protected:
    kyFemMaterial(int type, int parameterCount);

private:
    // Set by initFromBdf: which parameters the card gave.
    bool m_fromCard = false;
    quint32 m_given = 0;
};
