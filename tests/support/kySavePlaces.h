#pragma once
// Where the tables of a save lie, seen from the open project's folder: the
// tests of recoveries and of killed saves walk all three.

namespace kytest {

enum class Place { ProjectFolder, Subfolder, Outside };

inline const char* nameOf(Place place)
{
    switch (place) {
    case Place::ProjectFolder:
        return "the project's folder";
    case Place::Subfolder:
        return "a subfolder of the project";
    case Place::Outside:
        return "a folder beside the project's";
    }
    return "";
}

} // namespace kytest
