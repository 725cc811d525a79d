#pragma once
// One record of the project's part table: a part, an assembly of parts or a
// sub-area part set (the parts of one stack), as the project file gives them.

#include <QString>
#include <QVector>

class kyPartRecord
{
public:
    enum Kind { PART = 0, ASSEMBLY = 1, SUBAREA = 2 };

    explicit kyPartRecord(const QString& name) : m_name(name) {}

    QString name() const { return m_name; }
    QString motionWord() const { return m_motionWord; }
    void setMotionWord(const QString& word) { m_motionWord = word; }

    int kind = -1;              // 0 part, 1 assembly, 2 sub-area; -1 until set
    // Assembly or sub-area: record indices of its parts in file order (the
    // stack order for a sub-area). Part: the assemblies that list it.
    QVector<int> members;
    QVector<int> groups;        // part: the sub-area records that list it
    int number = -1;            // position among the records of its kind
    bool lineGeometry = false;  // the part names a ".lef" line-geometry file

private:
    QString m_name;
    QString m_motionWord;       // "Free", "Rigid" or empty (parts only)
};
