// Plane and height geometry between normalized ("logical") and physical positions: a fan of
// affine triangle maps around a centre pair, and a piecewise-linear height list.
#ifndef OAK_OAKXWCONVERTER_H
#define OAK_OAKXWCONVERTER_H

#include <vector>

namespace xw {

struct Vector2 {
    float x = 0.0f;
    float y = 0.0f;
};

struct Triangle2D {
    Vector2 p0;
    Vector2 p1;
    Vector2 p2;
};

struct HorizontalConvertPair {
    Vector2 normalized;
    Vector2 physical;
};

struct VerticalConvertPair {
    float normalized = 0.0f;
    float physical = 0.0f;
};

// Sends the vertices of one triangle onto those of another; a source of zero area follows its
// longest edge by distance ratio.
class AffineTransformer {
public:
    void SetAffineTransformer(Triangle2D const& from, Triangle2D const& to);
    [[nodiscard]] Vector2 Transform(Vector2 p) const;
    // Whether p lies in the unbounded sector of the source seen from p0 (edges included); false
    // when an edge is too short to give a direction.
    [[nodiscard]] bool holds(Vector2 p) const;

    Triangle2D source;
    float a = 1.0f, b = 0.0f, c = 0.0f, d = 0.0f, e = 1.0f, f = 0.0f;
    // Degenerate line: source start/end x, start/end y, then the same for the destination.
    float lineSrcX0 = 0.0f, lineSrcX1 = 0.0f, lineSrcY0 = 0.0f, lineSrcY1 = 0.0f;
    float lineDstX0 = 0.0f, lineDstX1 = 0.0f, lineDstY0 = 0.0f, lineDstY1 = 0.0f;
    bool degenerate = false;

private:
    // The sector test's edge directions, taken once from the source.
    Vector2 m_e1;
    Vector2 m_e2;
    Vector2 m_bisector;
    bool m_usable = false;
};

// The plane conversion over a fan of sectors around a centre. Pairs are not owned; a change of
// the pairs or the centre takes effect at the next Update.
class HorizontalConverter {
public:
    HorizontalConverter() = default;
    HorizontalConverter(HorizontalConverter const&) = delete;
    HorizontalConverter& operator=(HorizontalConverter const&) = delete;

    // false (no change) when the pointer is already listed.
    bool AddConvertPair(HorizontalConvertPair* pair);
    // Removes every occurrence; true when one was there.
    bool RemoveConvertPair(HorizontalConvertPair* pair);
    void SetCenter(HorizontalConvertPair& pair);
    void WantUpdate();
    // Sorts the pairs by angle around the normalized centre and rebuilds the fan when marked or
    // forced; whether it did.
    bool Update(bool force);
    // false with the output unchanged: no fan, no sector holds the point, or a coordinate that
    // is not finite.
    bool ConvertToPhysical(Vector2 const& normalized, Vector2& physical) const;
    bool ConvertToNormalized(Vector2 const& physical, Vector2& normalized) const;

    std::vector<HorizontalConvertPair*> pairs;
    std::vector<AffineTransformer> toNormalized;
    std::vector<AffineTransformer> toPhysical;
    HorizontalConvertPair center;
    bool wantUpdate = false;
};

// Piecewise-linear heights over pairs sorted by normalized value, clamped at both ends.
class VerticalConverter {
public:
    VerticalConverter() = default;
    VerticalConverter(VerticalConverter const&) = delete;
    VerticalConverter& operator=(VerticalConverter const&) = delete;

    bool AddConvertPair(VerticalConvertPair* pair);
    bool RemoveConvertPair(VerticalConvertPair* pair);
    void WantUpdate();
    bool Update(bool force);
    // false with the output unchanged for no pairs or a NaN; infinities clamp.
    bool ConvertToPhysical(float const& normalized, float& physical) const;
    bool ConvertToNormalized(float const& physical, float& normalized) const;

    std::vector<VerticalConvertPair*> pairs;
    bool wantUpdate = false;
};

}  // namespace xw

#endif  // OAK_OAKXWCONVERTER_H
