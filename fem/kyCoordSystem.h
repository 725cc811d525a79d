#pragma once
// A coordinate system of the finite-element model, kept as read from its
// CORD1C/R/S or CORD2C/R/S card.

#include <QString>

class QIODevice;
class kyBdfElementAbstract;

class kyCoordSystem
{
public:
    // 1 CORD1C, 2 CORD1R, 3 CORD1S, 4 CORD2C, 5 CORD2R, 6 CORD2S.
    int type = 0;
    QString name;      // card name followed by the id (CORD2R5)
    int id = -1;
    int secondId = -1; // second system of a CORD1 card; reference system (0) of a CORD2 card
    int gridCount = 0;

    virtual ~kyCoordSystem();
    // The three grids of system k (0 first, 1 second) of a CORD1 system; null otherwise.
    virtual const int* gridTriple(int k) const;
    virtual const int* gridIds() const;
    // The nine coordinates of A, B, C of a CORD2 system; null otherwise.
    virtual const float* definingPoints() const;
    virtual bool initFromBdf(const kyBdfElementAbstract& card) = 0;
    virtual bool writeBinary(QIODevice& io) const;
    // Reads what follows the type code.
    virtual bool readBinary(QIODevice& io);

    // The card name of a type code (empty for an unknown code).
    static QString cardNameOfType(int type);
    // A new system of the class that the type code (1..6) asks for, else null.
    static kyCoordSystem* create(int type);

protected:
    explicit kyCoordSystem(int type, int gridCount);
};
