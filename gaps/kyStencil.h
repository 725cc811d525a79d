#pragma once
// One initial-gap stencil. The scene owns the stencils of its list; the
// points, the binary record and the interpolation come with the initial-gap
// tools.

class kyStencil
{
public:
    kyStencil() = default;
    ~kyStencil() = default;
    kyStencil(const kyStencil&) = delete;
    kyStencil& operator=(const kyStencil&) = delete;
};
