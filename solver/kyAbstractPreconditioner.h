#pragma once
// A preconditioner of the conjugate-gradient solver: out = M^-1 in.

class kyAbstractPreconditioner
{
public:
    virtual ~kyAbstractPreconditioner() = default;
    virtual void setShift(double shift) = 0;
    virtual void apply(const double* in, double* out) = 0;
};
