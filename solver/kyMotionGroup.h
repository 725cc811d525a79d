#pragma once
// A motion group of the free-part solve: the sub-area numbers of a part marked
// "Free" or "Rigid" in the project, or the sub-areas a free part shares with
// the rigid part.

#include <QString>

#include <vector>

class kyMotionGroup
{
public:
    kyMotionGroup() = default;
    kyMotionGroup(const QString& groupName, const std::vector<int>& groupMembers, const QString& word)
        : name(groupName), members(groupMembers), motion(word)
    {
    }

    bool contains(int subArea) const
    {
        for (int m : members)
            if (m == subArea)
                return true;
        return false;
    }

    QString name = QStringLiteral("empty");
    std::vector<int> members;  // sub-area numbers
    QString motion;            // "Free", "Rigid" or empty
};
