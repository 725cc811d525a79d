#pragma once
// One measurement point of an initial-gap stencil (a value record).

#include <QString>

struct kyStgPoint
{
    int id = -1;           // nearest contact node when the point was made
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    QString name;          // "A", "B", "C", "D" in it name the stencil's sides
    float value = -100.0f; // gap at the point; -100 while not known
};
