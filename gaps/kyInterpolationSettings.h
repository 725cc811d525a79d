#pragma once
// The interpolation settings of an open scene that a stencil's interpolation
// is built with: the kind (0 bilinear, 1 trigonometric, 2 spline), the
// degree of the trigonometric polynomials, and for the splines the samples
// per interval, natural or zero-slope ends, and whether the first and last
// point of a side are left out of the fit.

struct kyInterpolationSettings
{
    int type = 0;
    int degree = 4;
    int gridFactor = 5000;
    bool naturalSpline = true;
    bool excludeBoundaryPoints = false;
};
