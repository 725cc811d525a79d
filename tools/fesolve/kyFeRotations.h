#pragma once
// Nodal rotations of a shell model from its solved translations. CalculiX
// solves shells as expanded solids and prints the translations of the shell
// nodes only, so the rotations are taken from the translation field: in every
// element (three-node triangles, four-node quadrangles) at each of its nodes,
// the bending rotation of the normal from the slope of the normal deflection
// (about the element's first in-plane axis dw/ds2, about the second -dw/ds1)
// and the drilling rotation from the in-plane displacement gradient
// (1/2 (du2/ds1 - du1/ds2)), in global axes; a node's rotation is the mean
// over its elements. On a regular mesh this is the central difference of the
// deflection at the node.

#include <QVector>

#include <array>

using kyFeVector = std::array<double, 3>;

// coordinates and translations: one per node; elements: node indices, three
// or four per element (others and degenerate corners are passed over).
// Fills rotations (one per node) and available (false for a node that no
// element gives a rotation).
void kyFeNodalRotations(const QVector<kyFeVector>& coordinates, const QVector<QVector<int>>& elements,
                        const QVector<kyFeVector>& translations, QVector<kyFeVector>* rotations,
                        QVector<bool>* available);
