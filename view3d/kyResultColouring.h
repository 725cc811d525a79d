#pragma once
// The colour rules of the result colouring of part meshes: the colour of one
// value by texture mode and range, and the painting of a mesh's contact-area
// facets (its secondary array set), where secondary vertex 3t + k is corner k
// of triangle t. The assembly scene supplies the values (the field at a point
// of the nets); everything here is plain arithmetic and runs without OpenGL.

#include <cstdint>
#include <functional>

class kyGlGeo;
class kyV3d;

class kyResultColouring
{
public:
    // Texture mode (0 none, 1 rainbow, 2 binary), the range and the binary
    // threshold. setRange widens a range of width 1e-4 or less to
    // minimum + 1e-4.
    int textureMode = 0;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float threshold = 0.0f;
    uint32_t partColour = 0xff808080u; // ARGB, used by mode 0

    void setRange(float lo, float hi);
    // Opaque ARGB colour of a value: the value is clamped into the range first.
    uint32_t colourOf(float value) const;

    // Value of secondary vertex `vertex` (3t + k) at the model point; false when
    // the point has none.
    using ValueAt = std::function<bool(int vertex, const kyV3d& modelPoint, float& value)>;
    // Paints every secondary triangle whose three corners all have a value (the
    // others keep their colours); mode 0 paints the whole set in the part colour
    // without asking for values. Returns the number of triangles painted.
    int paintSecondary(kyGlGeo& mesh, const ValueAt& valueAt) const;
};
