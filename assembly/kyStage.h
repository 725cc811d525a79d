#pragma once
// One named stage of the assembly sequence with the terms installed in it (the
// stage owns them). Its records, copies and file come with the stages' own code.

#include "common/kyV3d.h"

#include <QString>
#include <QVector>

class kyThroughConnectionTerm;

class kyStage
{
public:
    kyStage() = default;
    ~kyStage();
    kyStage(const kyStage&) = delete;
    kyStage& operator=(const kyStage&) = delete;

    // Takes ownership and appends the term.
    void addTerm(kyThroughConnectionTerm* term);
    // A copy of the term list (the stage keeps ownership).
    QVector<kyThroughConnectionTerm*> terms() const { return m_terms; }
    // Deletes every term.
    void clearTerms();

    QString name;
    bool current = false;
    QVector<int> parts;
    QString gravityLoadFile;
    kyV3d gravity;
    bool loadIncluded = false;

private:
    QVector<kyThroughConnectionTerm*> m_terms;
};
