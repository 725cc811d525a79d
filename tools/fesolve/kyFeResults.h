#pragma once
// The displacements that CalculiX prints (its ".dat" file) and the printed
// output table of the coupling: one row per grid, "point id, type G, T1, T2,
// T3, R1, R2, R3". A value that the run cannot give is printed as "n/a",
// never as a number.

#include <QByteArray>
#include <QMap>

struct kyFeDisplacement
{
    double t[3] = {0, 0, 0};
    double r[3] = {0, 0, 0};
    bool hasTranslation = true;
    bool hasRotation = false;
};

// Reads the first displacement block of a ".dat" text; false when it holds none.
bool kyFeReadCcxDisplacements(const QByteArray& dat, QMap<int, kyFeDisplacement>* out);
// The printed output: a title, the displacement table with its header, one
// row per grid in id order.
QByteArray kyFeWriteF06(const QMap<int, kyFeDisplacement>& displacements);
