#pragma once
// A function of one real variable that a stencil side is interpolated by.
// Owners hold the concrete type, so the destructor is not virtual; it is
// protected to keep anyone from deleting through this base.

class kyPolynom
{
public:
    virtual float evaluate(float x) const = 0;

protected:
    kyPolynom() = default;
    kyPolynom(const kyPolynom&) = default;
    kyPolynom& operator=(const kyPolynom&) = default;
    ~kyPolynom() = default;
};
