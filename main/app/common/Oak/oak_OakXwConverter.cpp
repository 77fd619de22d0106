/*
 * Converts points and heights between a normalized and a physical space, in both directions. For
 * the plane, Update sorts the pairs by angle around the centre and builds one AffineTransformer
 * per direction for each two neighbours; a conversion then looks for a sector that holds the point
 * and applies its map. Heights need no such tables: they are interpolated straight from the sorted
 * pair list. Adding or removing pairs and SetCenter do not mark anything as changed, so WantUpdate
 * followed by Update, or a forced Update, has to come after them.
 */
#include "oak_OakXwConverter.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace xw {

namespace {

// Edges no longer than this give no direction; the smallest positive normal float.
constexpr float kMinLength = 1.17549435e-38f;

Vector2 minus(Vector2 p, Vector2 q) { return Vector2{p.x - q.x, p.y - q.y}; }

float squaredLength(Vector2 v) { return v.x * v.x + v.y * v.y; }

// Positive when v lies counter-clockwise of u, with y pointing up: (1,0) and (0,1) give 1.
float cross(Vector2 u, Vector2 v) { return u.x * v.y - u.y * v.x; }

// Grows counter-clockwise from straight down: 0.5 right, 1 up, 1.5 left, towards 2.
float angleKey(Vector2 p, Vector2 centre) {
    float const dx = p.x - centre.x;
    float const dy = p.y - centre.y;
    float const len = std::sqrt(dx * dx + dy * dy);
    // q is half the sine of the direction, from -0.5 to 0.5. The lower bound on len avoids 0/0 for
    // a point on the centre, which gets q 0 and key 1.5.
    float const q = 0.5f * dy / std::max(len, kMinLength);
    // dx of 0 belongs to the left half, so a point straight below the centre gets 2 and sorts
    // last, not first.
    return dx > 0.0f ? 0.5f + q : 1.5f - q;
}

// Neighbours swap only when the left one is strictly greater: equal keys keep their order.
template <typename T, typename Greater>
void bubbleSort(std::vector<T>& items, Greater greater) {
    bool swapped = true;
    // Each pass moves the greatest remaining item to the back, so the next can stop one earlier; a
    // pass without a swap ends the sort.
    for (size_t end = items.size(); swapped && end > 1; --end) {
        swapped = false;
        for (size_t j = 0; j + 1 < end; ++j) {
            if (greater(items[j], items[j + 1])) {
                std::swap(items[j], items[j + 1]);
                swapped = true;
            }
        }
    }
}

template <typename T>
bool addOnce(std::vector<T*>& list, T* item) {
    // Compares pointers, not contents: two pairs with the same coordinates can both be listed.
    if (std::find(list.begin(), list.end(), item) != list.end()) {
        return false;
    }
    list.push_back(item);
    return true;
}

template <typename T>
bool removeAll(std::vector<T*>& list, T* item) {
    auto const end = std::remove(list.begin(), list.end(), item);
    // Has to be read before the erase, which invalidates the iterator.
    bool const found = end != list.end();
    list.erase(end, list.end());
    return found;
}

bool finite(Vector2 const& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// The last sector holding p decides: searched from the end, the first found.
bool walk(std::vector<AffineTransformer> const& fan, Vector2 const& p, Vector2& out) {
    if (!finite(p)) {
        return false;
    }
    for (auto t = fan.rbegin(); t != fan.rend(); ++t) {
        if (t->holds(p)) {
            out = t->Transform(p);
            return true;
        }
    }
    return false;
}

// Clamped piecewise-linear look-up from the key member to the value member.
bool interpolate(std::vector<VerticalConvertPair*> const& pairs, float VerticalConvertPair::*key,
                 float VerticalConvertPair::*value, float v, float& out) {
    // NaN is refused here because it would fail every comparison below.
    if (pairs.empty() || std::isnan(v)) {
        return false;
    }
    // The ends serve as smallest and largest key, so the keys must rise along the list. With a
    // single pair, its value answers for any v.
    VerticalConvertPair const& first = *pairs.front();
    VerticalConvertPair const& last = *pairs.back();
    if (v <= first.*key) {
        out = first.*value;
        return true;
    }
    if (v >= last.*key) {
        out = last.*value;
        return true;
    }
    for (size_t k = 1; k < pairs.size(); ++k) {
        VerticalConvertPair const& hi = *pairs[k];
        // The first key above v closes the segment. With equal keys the last one wins: for (0,0),
        // (1,2), (1,4), (2,6), a v of 1 gives 4.
        if (hi.*key > v) {
            VerticalConvertPair const& lo = *pairs[k - 1];
            if (hi.*key == lo.*key) {
                out = hi.*value;
            } else {
                out = (v - lo.*key) * (hi.*value - lo.*value) / (hi.*key - lo.*key) + lo.*value;
            }
            return true;
        }
    }
    return false;  // only when the pair values themselves are not numbers
}

}  // namespace

void AffineTransformer::SetAffineTransformer(Triangle2D const& from, Triangle2D const& to) {
    source = from;
    Vector2 const P0 = from.p0, P1 = from.p1, P2 = from.p2;
    Vector2 const Q0 = to.p0, Q1 = to.p1, Q2 = to.p2;
    // Minus twice the signed area of the source, and 0 when its corners lie on one line. The
    // numerators below carry the same sign, so the winding does not matter.
    float const D = P2.x * (P1.y - P0.y) + P1.x * (P0.y - P2.y) + P0.x * (P2.y - P1.y);
    if (D != 0.0f) {
        // Cramer's rule for a*x + b*y + c = q at the three corners: first yields the x factor,
        // second the y factor, third the constant. Sending (0,0), (1,0), (0,1) to (2,3), (4,3),
        // (2,6) gives a 2, b 0, c 2 and d 0, e 3, f 3.
        auto first = [&](float q0, float q1, float q2) {
            return (q0 * (P2.y - P1.y) + q1 * (P0.y - P2.y) + q2 * (P1.y - P0.y)) / D;
        };
        auto second = [&](float q0, float q1, float q2) {
            return -(q0 * (P2.x - P1.x) + q1 * (P0.x - P2.x) + q2 * (P1.x - P0.x)) / D;
        };
        auto third = [&](float q0, float q1, float q2) {
            return (q0 * (P2.x * P1.y - P1.x * P2.y) + q1 * (P0.x * P2.y - P2.x * P0.y) +
                    q2 * (P1.x * P0.y - P0.x * P1.y)) /
                   D;
        };
        a = first(Q0.x, Q1.x, Q2.x);
        b = second(Q0.x, Q1.x, Q2.x);
        c = third(Q0.x, Q1.x, Q2.x);
        d = first(Q0.y, Q1.y, Q2.y);
        e = second(Q0.y, Q1.y, Q2.y);
        f = third(Q0.y, Q1.y, Q2.y);
        degenerate = false;
    } else {
        degenerate = true;
        float const d01 = squaredLength(minus(P0, P1));
        float const d12 = squaredLength(minus(P1, P2));
        float const d20 = squaredLength(minus(P2, P0));
        // Starts with P2 to P0 and switches when another edge is longer or ties. For x values 0, 1
        // and 3 on one line the squared lengths are 1, 4 and 9, so P2 to P0 stays. On the longest
        // edge the third corner falls between the ends.
        Vector2 s = P2, en = P0, ds = Q2, de = Q0;
        if (d12 <= d01 && d20 <= d01) {
            s = P0, en = P1, ds = Q0, de = Q1;
        } else if (d12 > d01 && d20 <= d12) {
            s = P1, en = P2, ds = Q1, de = Q2;
        }
        lineSrcX0 = s.x, lineSrcX1 = en.x, lineSrcY0 = s.y, lineSrcY1 = en.y;
        lineDstX0 = ds.x, lineDstX1 = de.x, lineDstY0 = ds.y, lineDstY1 = de.y;
    }
    m_e1 = minus(P1, P0);
    m_e2 = minus(P2, P0);
    float const l1 = std::sqrt(squaredLength(m_e1));
    float const l2 = std::sqrt(squaredLength(m_e2));
    // When P1 or P2 coincides with P0 the bisector below divides by zero, so holds must test this
    // flag before using it.
    m_usable = !(l1 <= kMinLength || l2 <= kMinLength);
    m_bisector = Vector2{m_e1.x / l1 + m_e2.x / l2, m_e1.y / l1 + m_e2.y / l2};
}

Vector2 AffineTransformer::Transform(Vector2 p) const {
    if (!degenerate) {
        return Vector2{a * p.x + b * p.y + c, d * p.x + e * p.y + f};
    }
    Vector2 const s{lineSrcX0, lineSrcY0};
    Vector2 const edge{lineSrcX1 - lineSrcX0, lineSrcY1 - lineSrcY0};
    // Only the distance from the start counts, not the direction: with an edge from (0,0) to
    // (2,0), both (1,0) and (0,1) give 0.5.
    float const t = std::sqrt(squaredLength(minus(p, s)) / squaredLength(edge));
    return Vector2{lineDstX0 + (lineDstX1 - lineDstX0) * t, lineDstY0 + (lineDstY1 - lineDstY0) * t};
}

bool AffineTransformer::holds(Vector2 p) const {
    if (!m_usable) {
        return false;
    }
    Vector2 const dp = minus(p, source.p0);
    // The product is also positive in the opposite sector, which the bisector test rules out. With
    // edges (1,0) and (0,1), offset (1,1) gives product 1 and dot product 2 and is held; (-1,-1)
    // gives 1 and -2 and is not. Using the product makes the test independent of winding.
    return m_bisector.x * dp.x + m_bisector.y * dp.y >= 0.0f && cross(m_e1, dp) * cross(dp, m_e2) >= 0.0f;
}

bool HorizontalConverter::AddConvertPair(HorizontalConvertPair* pair) { return addOnce(pairs, pair); }

bool HorizontalConverter::RemoveConvertPair(HorizontalConvertPair* pair) { return removeAll(pairs, pair); }

// Stores a copy, so later changes to the caller's pair are not seen.
void HorizontalConverter::SetCenter(HorizontalConvertPair& pair) { center = pair; }

void HorizontalConverter::WantUpdate() { wantUpdate = true; }

bool HorizontalConverter::Update(bool force) {
    if (!wantUpdate && !force) {
        return false;
    }
    // Cleared before the count is checked, so dropping below three pairs leaves no old fan and
    // conversions return false.
    toNormalized.clear();
    toPhysical.clear();
    std::vector<std::pair<float, HorizontalConvertPair*>> keyed;
    keyed.reserve(pairs.size());
    for (HorizontalConvertPair* p : pairs) {
        // Only the normalized positions set the order; the physical triangles follow the same
        // neighbours.
        keyed.emplace_back(angleKey(p->normalized, center.normalized), p);
    }
    bubbleSort(keyed, [](auto const& l, auto const& r) { return l.first > r.first; });
    for (size_t i = 0; i < keyed.size(); ++i) {
        pairs[i] = keyed[i].second;
    }
    size_t const n = pairs.size();
    if (n >= 3) {
        toPhysical.resize(n);
        toNormalized.resize(n);
        for (size_t i = 1; i <= n; ++i) {
            HorizontalConvertPair const& A = *pairs[i - 1];
            // The modulo closes the ring: with four pairs the last sector joins pairs[3] and
            // pairs[0].
            HorizontalConvertPair const& B = *pairs[i % n];
            Triangle2D const normal{center.normalized, A.normalized, B.normalized};
            Triangle2D const physical{center.physical, A.physical, B.physical};
            toPhysical[i - 1].SetAffineTransformer(normal, physical);
            // Built from the swapped triangles instead of inverting the other map, so a flat
            // triangle on one side makes only the map that starts there degenerate.
            toNormalized[i - 1].SetAffineTransformer(physical, normal);
        }
    }
    wantUpdate = false;
    return true;
}

bool HorizontalConverter::ConvertToPhysical(Vector2 const& normalized, Vector2& physical) const {
    return walk(toPhysical, normalized, physical);
}

bool HorizontalConverter::ConvertToNormalized(Vector2 const& physical, Vector2& normalized) const {
    return walk(toNormalized, physical, normalized);
}

bool VerticalConverter::AddConvertPair(VerticalConvertPair* pair) { return addOnce(pairs, pair); }

bool VerticalConverter::RemoveConvertPair(VerticalConvertPair* pair) { return removeAll(pairs, pair); }

void VerticalConverter::WantUpdate() { wantUpdate = true; }

bool VerticalConverter::Update(bool force) {
    if (!wantUpdate && !force) {
        return false;
    }
    // Ties in the normalized value are ordered by physical value, which keeps the physical keys
    // rising within a tie for the reverse look-up.
    bubbleSort(pairs, [](VerticalConvertPair const* l, VerticalConvertPair const* r) {
        return l->normalized > r->normalized || (l->normalized == r->normalized && l->physical > r->physical);
    });
    wantUpdate = false;
    return true;
}

bool VerticalConverter::ConvertToPhysical(float const& normalized, float& physical) const {
    return interpolate(pairs, &VerticalConvertPair::normalized, &VerticalConvertPair::physical, normalized,
                       physical);
}

// Uses the same list with key and value exchanged. The list is ordered by normalized value, so
// this relies on the physical values rising along with it.
bool VerticalConverter::ConvertToNormalized(float const& physical, float& normalized) const {
    return interpolate(pairs, &VerticalConvertPair::physical, &VerticalConvertPair::normalized, physical,
                       normalized);
}

}  // namespace xw
