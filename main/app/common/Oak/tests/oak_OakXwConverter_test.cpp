/*
 * Tests for the converters between normalized and physical positions: a fan of triangles around a
 * centre for the plane, and a sorted list of pairs for heights. Expected values come from two long
 * double references or from hand-computed tables. A converter holds pointers to pairs that the
 * test owns, so these must keep their addresses while it is in use. The steps go in one order: add
 * the pairs, set the centre for a fan, mark and update, then convert. Changes made later show
 * after the next marked or forced update.
 */
#include "oak_OakXwConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

using xw::HorizontalConvertPair;
using xw::HorizontalConverter;
using xw::Vector2;
using xw::VerticalConvertPair;
using xw::VerticalConverter;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr long double kPi = 3.141592653589793238462643383279502884L;

// An independent reference of the fan: rays ordered by their angle, a sector found by exact
// orientation tests in long double, and the point carried over by its barycentric coordinates
// in (centre, A, B).
struct LPoint {
    long double x;
    long double y;
};

// Widening float to long double is exact, so the reference starts from the very coordinates the
// converter gets.
LPoint lp(Vector2 v) { return {v.x, v.y}; }

// Twice the signed area of triangle a, b, c: positive when c lies to the left of the line from a
// to b, zero when the three are in line. For (0, 0), (1, 0), (0, 1) it gives 1 * 1 - 0 * 0 = 1.
long double orient(LPoint a, LPoint b, LPoint c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

// Needs neighbouring rays less than 180 degrees apart on both sides; in a wider gap the two
// orientation tests in convert no longer describe the sector.
class ReferenceFan {
public:
    // Index 0 of a point array is the normalized side, index 1 the physical one. The order is
    // taken from the normalized angles alone and reused for the physical side, so the pairs must
    // run round both centres in the same sense.
    ReferenceFan(HorizontalConvertPair const& centre, std::vector<HorizontalConvertPair> const& pairs) {
        m_centre[0] = lp(centre.normalized);
        m_centre[1] = lp(centre.physical);
        for (auto const& p : pairs) {
            m_points.push_back({lp(p.normalized), lp(p.physical)});
        }
        LPoint const c = m_centre[0];
        // atan2 cuts the circle at 180 degrees, which merely decides the ray the list starts with;
        // convert joins the last ray to the first.
        std::sort(m_points.begin(), m_points.end(), [c](auto const& l, auto const& r) {
            return std::atan2(l[0].y - c.y, l[0].x - c.x) < std::atan2(r[0].y - c.y, r[0].x - c.x);
        });
    }

    // side 0: normalized to physical, 1: back. false when no sector holds q.
    bool convert(LPoint q, int side, LPoint& out) const {
        int const other = 1 - side;
        LPoint const c = m_centre[side];
        for (size_t i = 0; i < m_points.size(); ++i) {
            auto const& A = m_points[i];
            auto const& B = m_points[(i + 1) % m_points.size()];
            // q is held when it lies neither to the right of ray A nor to the left of ray B. Zero
            // counts as held, so a point on a shared ray goes to whichever of the two sectors is
            // listed first, and the centre goes to sector 0. The outer edge is not tested: points
            // beyond the outline stay in their wedge and are extrapolated.
            if (orient(c, A[side], q) < 0 || orient(c, q, B[side]) < 0) {
                continue;
            }
            long double const det = orient(c, A[side], B[side]);
            // s and t are the weights of A and B, the centre taking the remaining 1 - s - t. With
            // centre (0.5, 0.5), A (1, 0.5), B (1, 1) and q (1, 0.75), det is 0.25 and both
            // numerators are 0.125, so s = t = 0.5, the middle of the edge.
            long double const s = orient(c, q, B[side]) / det;
            long double const t = orient(c, A[side], q) / det;
            LPoint const c2 = m_centre[other];
            out = {c2.x + s * (A[other].x - c2.x) + t * (B[other].x - c2.x),
                   c2.y + s * (A[other].y - c2.y) + t * (B[other].y - c2.y)};
            return true;
        }
        return false;
    }

    // Smallest angle between q's direction from the centre and any ray of the side.
    long double rayDistance(LPoint q, int side) const {
        LPoint const c = m_centre[side];
        long double const a = std::atan2(q.y - c.y, q.x - c.x);
        // Larger than the greatest possible distance, pi, so the first ray replaces it.
        long double best = 10;
        for (auto const& p : m_points) {
            long double d = std::fabs(a - std::atan2(p[side].y - c.y, p[side].x - c.x));
            // Takes the shorter way round the circle: directions at 179 and -179 degrees differ by
            // 358, which becomes 2.
            d = std::min(d, 2 * kPi - d);
            best = std::min(best, d);
        }
        return best;
    }

private:
    LPoint m_centre[2];
    std::vector<std::array<LPoint, 2>> m_points;
};

long double norm(LPoint p) { return std::sqrt(p.x * p.x + p.y * p.y); }

// Holds what the converter points into: build hands over the addresses of the elements of pairs,
// so pairs must be complete before build and must not be resized afterwards, while the values
// inside may be edited.
struct Fan {
    std::vector<HorizontalConvertPair> pairs;
    HorizontalConvertPair centre;
    HorizontalConverter converter;

    // Adds the pairs in the given order of indexes, so that a test can show that the fan does not
    // depend on the order of insertion. A failed assertion here leaves build, not the calling
    // test.
    void build(std::vector<size_t> const& order) {
        for (size_t i : order) {
            EXPECT_TRUE(converter.AddConvertPair(&pairs[i]));
        }
        converter.SetCenter(centre);
        // Adding pairs marks nothing, and Update(false) does its work for a marked converter, so
        // the mark must come before the update.
        converter.WantUpdate();
        ASSERT_TRUE(converter.Update(false));
    }
};

// The unit square's corners and edge midpoints around (0.5, 0.5); physical (10x - 5, 10y - 5).
void squareOfEight(Fan& fan) {
    float const at[] = {0.0f, 0.5f, 1.0f};
    // y runs fastest and the middle is skipped, so index 0 is (0, 0), 2 is (0, 1), 3 is (0.5, 0)
    // and 7 is (1, 1).
    for (float x : at) {
        for (float y : at) {
            if (x == 0.5f && y == 0.5f) {
                continue;
            }
            fan.pairs.push_back({{x, y}, {10 * x - 5, 10 * y - 5}});
        }
    }
    fan.centre = {{0.5f, 0.5f}, {0.0f, 0.0f}};
}

TEST(OakXwConverter, SquareOfEightAgainstTheReferenceOverAGrid) {
    Fan fan;
    squareOfEight(fan);
    fan.build({7, 2, 5, 0, 3, 6, 1, 4});
    // Eight pairs close into eight triangles, the last one joining the final pair to the first.
    ASSERT_EQ(fan.converter.toPhysical.size(), 8u);
    ASSERT_EQ(fan.converter.toNormalized.size(), 8u);
    ReferenceFan const ref(fan.centre, fan.pairs);
    int checked = 0;
    for (int i = 0; i <= 28; ++i) {
        for (int j = 0; j <= 28; ++j) {
            // Steps of 0.25 from -3 to 4 are exact in float, as are the physical points made from
            // them. The grid runs well past the unit square and contains the centre and points on
            // the rays, where neighbouring sectors must agree.
            Vector2 const n{-3.0f + 0.25f * static_cast<float>(i), -3.0f + 0.25f * static_cast<float>(j)};
            LPoint expected{};
            ASSERT_TRUE(ref.convert(lp(n), 0, expected));
            // Values the grid cannot give, the physical results here lying between -35 and 35, so
            // an output left unwritten shows.
            Vector2 p{123.0f, 456.0f};
            ASSERT_TRUE(fan.converter.ConvertToPhysical(n, p)) << n.x << "," << n.y;
            EXPECT_NEAR(p.x, expected.x, 1e-5) << n.x << "," << n.y;
            EXPECT_NEAR(p.y, expected.y, 1e-5) << n.x << "," << n.y;
            // The square's map is one affine map: extrapolation beyond the outline follows it.
            EXPECT_NEAR(p.x, 10.0 * n.x - 5, 1e-5);

            Vector2 const physical{10.0f * n.x - 5.0f, 10.0f * n.y - 5.0f};
            LPoint back{};
            ASSERT_TRUE(ref.convert(lp(physical), 1, back));
            Vector2 q{};
            ASSERT_TRUE(fan.converter.ConvertToNormalized(physical, q));
            EXPECT_NEAR(q.x, back.x, 1e-5);
            EXPECT_NEAR(q.y, back.y, 1e-5);
            ++checked;
        }
    }
    EXPECT_EQ(checked, 29 * 29);
}

TEST(OakXwConverter, RandomStarShapedOutlinesAgainstTheReference) {
    // A fixed seed repeats the same outlines from run to run, so a failing outline number can be
    // found again.
    std::mt19937 rng(20260);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int outlines = 0;
    int points = 0;
    while (outlines < 200) {
        size_t const n = 4 + rng() % 13;
        std::vector<double> angles;
        for (size_t i = 0; i < n; ++i) {
            angles.push_back(unit(rng) * 2 * M_PI);
        }
        std::sort(angles.begin(), angles.end());
        // The gap from the last angle round through 0 to the first: a list ending at 350 degrees
        // and beginning at 10 gives 360 - 350 + 10 = 20. The loop below covers the other gaps.
        double widest = 2 * M_PI - angles.back() + angles.front();
        double narrowest = widest;
        for (size_t i = 1; i < n; ++i) {
            widest = std::max(widest, angles[i] - angles[i - 1]);
            narrowest = std::min(narrowest, angles[i] - angles[i - 1]);
        }
        // A gap near 180 degrees makes a triangle almost flat, and a larger one cannot be covered
        // by a triangle at the centre; a very narrow one is almost flat too and magnifies
        // rounding. Rejected draws are not counted, so the loop still ends with 200 usable
        // outlines.
        if (widest >= 170.0 / 180.0 * M_PI || narrowest < 4.0 / 180.0 * M_PI) {
            continue;
        }
        ++outlines;
        Fan fan;
        Vector2 const c{static_cast<float>(0.3 + 0.4 * unit(rng)), static_cast<float>(0.3 + 0.4 * unit(rng))};
        Vector2 const c2{static_cast<float>(-20 + 40 * unit(rng)), static_cast<float>(-20 + 40 * unit(rng))};
        fan.centre = {c, c2};
        for (double a : angles) {
            // The two distances are drawn separately while the direction is shared: the rays keep
            // their order on both sides, yet the sectors get affine maps of their own.
            double const r = 0.2 + 0.8 * unit(rng);
            double const radius = 0.5 + 49.5 * unit(rng);
            fan.pairs.push_back({{static_cast<float>(c.x + r * std::cos(a)), static_cast<float>(c.y + r * std::sin(a))},
                                 {static_cast<float>(c2.x + radius * std::cos(a)),
                                  static_cast<float>(c2.y + radius * std::sin(a))}});
        }
        std::vector<size_t> order(n);
        for (size_t i = 0; i < n; ++i) {
            order[i] = i;
        }
        std::shuffle(order.begin(), order.end(), rng);
        fan.build(order);
        ReferenceFan const ref(fan.centre, fan.pairs);
        // Probes lie 0.01 to 2.01 from the centre and the pairs 0.2 to 1, so both the inside and
        // the extrapolated outside are met.
        for (int k = 0; k < 12; ++k) {
            double const a = unit(rng) * 2 * M_PI;
            double const r = 0.01 + 2.0 * unit(rng);
            Vector2 const nv{static_cast<float>(c.x + r * std::cos(a)), static_cast<float>(c.y + r * std::sin(a))};
            // Within 0.01 radian of a ray, float rounding may put the point in either neighbour,
            // so converter and reference could choose differently.
            if (ref.rayDistance(lp(nv), 0) < 0.01L) {
                continue;
            }
            LPoint expected{};
            ASSERT_TRUE(ref.convert(lp(nv), 0, expected));
            // The way back starts from the reference's result, not from the converter's, so an
            // error in one direction can neither hide nor add to one in the other. Its angle may
            // differ from that of nv, hence the second ray check.
            Vector2 const pv{static_cast<float>(expected.x), static_cast<float>(expected.y)};
            if (ref.rayDistance(lp(pv), 1) < 0.01L) {
                continue;
            }
            ++points;
            Vector2 p{};
            ASSERT_TRUE(fan.converter.ConvertToPhysical(nv, p)) << outlines;
            // Absolute near the origin, relative further out: 1e-4 at length 0, 0.01 at length 99.
            long double const tolerance = 1e-4L * (1 + norm(expected));
            EXPECT_NEAR(p.x, expected.x, tolerance) << outlines << " point " << k;
            EXPECT_NEAR(p.y, expected.y, tolerance) << outlines << " point " << k;

            LPoint back{};
            ASSERT_TRUE(ref.convert(lp(pv), 1, back));
            Vector2 q{};
            ASSERT_TRUE(fan.converter.ConvertToNormalized(pv, q)) << outlines;
            long double const backTolerance = 1e-4L * (1 + norm(lp(nv)));
            // These two checks close the round trip to the starting point; the third holds the
            // result against the reference's own way back.
            EXPECT_NEAR(q.x, nv.x, backTolerance) << outlines << " point " << k;
            EXPECT_NEAR(q.y, nv.y, backTolerance) << outlines << " point " << k;
            EXPECT_NEAR(q.x, back.x, backTolerance);
        }
    }
    // At most 200 * 12 = 2400 points can be counted; the floor makes sure that the skips near rays
    // have not emptied the test.
    EXPECT_GT(points, 1500);
}

// Piecewise-linear reference over pairs sorted by normalized value, clamped at both ends.
long double interpolate(std::vector<VerticalConvertPair> pairs, long double v) {
    // Sorts its own copy, taken by value, so the caller's pairs stay in the order given. The list
    // must not be empty, as front and back are read at once.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](auto const& l, auto const& r) { return l.normalized < r.normalized; });
    if (v <= pairs.front().normalized) {
        return pairs.front().physical;
    }
    if (v >= pairs.back().normalized) {
        return pairs.back().physical;
    }
    for (size_t k = 1; k < pairs.size(); ++k) {
        // The first pair strictly above v has a predecessor at or below it, so n1 - n0 is positive
        // even with equal normalized values in the list. For (0.5, 1.5), (1, 4) and v = 0.75 the
        // result is 1.5 + 2.5 * 0.25 / 0.5 = 2.75.
        if (pairs[k].normalized > v) {
            long double const n0 = pairs[k - 1].normalized, n1 = pairs[k].normalized;
            long double const p0 = pairs[k - 1].physical, p1 = pairs[k].physical;
            return p0 + (p1 - p0) * (v - n0) / (n1 - n0);
        }
    }
    // Reached with a NaN, which fails the comparisons above.
    return pairs.back().physical;
}

TEST(OakXwConverter, HeightsAgainstPiecewiseLinearInterpolation) {
    struct Row {
        char const* what;
        std::vector<VerticalConvertPair> pairs;
    } const rows[] = {
        {"low, middle, high", {{0.0f, 0.0f}, {0.5f, 1.5f}, {1.0f, 4.0f}}},
        {"given unsorted", {{1.0f, 4.0f}, {0.0f, -2.0f}, {0.5f, 1.5f}}},
        {"five uneven", {{0.9f, 9.0f}, {0.1f, 1.0f}, {0.2f, 1.5f}, {0.6f, 2.0f}, {0.0f, 0.0f}}},
    };
    for (auto const& row : rows) {
        // The converter keeps addresses, so it gets a local copy, declared before it; row.pairs
        // stays as given for the reference.
        std::vector<VerticalConvertPair> pairs = row.pairs;
        VerticalConverter v;
        for (auto& p : pairs) {
            ASSERT_TRUE(v.AddConvertPair(&p));
        }
        v.WantUpdate();
        ASSERT_TRUE(v.Update(false));
        // From -1 to 2 in steps of 0.05, past both ends of each list. In every row the physical
        // values rise with the normalized ones, so inside the list the way back has one answer.
        for (int i = -20; i <= 40; ++i) {
            float const n = static_cast<float>(i) / 20.0f;
            float p = 0;
            ASSERT_TRUE(v.ConvertToPhysical(n, p));
            EXPECT_NEAR(p, interpolate(row.pairs, n), 1e-5) << row.what << " at " << n;
            // Back through the same rising list.
            float back = 0;
            ASSERT_TRUE(v.ConvertToNormalized(p, back));
            // A value outside comes back as the end it was clamped to: in the third row 2 becomes
            // 9 and returns as 0.9. Update has sorted v.pairs, so front and back are the lowest
            // and the highest.
            float const clamped = std::clamp(n, v.pairs.front()->normalized, v.pairs.back()->normalized);
            EXPECT_NEAR(back, clamped, 1e-5) << row.what << " at " << n;
        }
    }
}

TEST(OakXwConverter, HeightsLowMiddleHigh) {
    float const L = 0.0f, M = 1.5f, H = 4.0f;
    VerticalConvertPair pairs[] = {{0.0f, L}, {0.5f, M}, {1.0f, H}};
    VerticalConverter v;
    for (auto& p : pairs) {
        ASSERT_TRUE(v.AddConvertPair(&p));
    }
    ASSERT_TRUE(v.Update(true));
    // The same pairs serve both directions: 0.25 lies halfway to the middle and gives 0.75, and
    // 0.75 leads back to 0.25. Inputs outside, infinities included, take the nearer end.
    struct Row {
        float in;
        bool toPhysical;
        float out;
    } const rows[] = {
        {0.25f, true, (L + M) / 2}, {-1.0f, true, L}, {2.0f, true, H},       {kInf, true, H},
        {-kInf, true, L},           {1e38f, true, H}, {-0.5f, false, 0.0f},  {5.0f, false, 1.0f},
        {kInf, false, 1.0f},        {-kInf, false, 0.0f}, {0.75f, false, 0.25f},
    };
    for (auto const& r : rows) {
        // -7 lies outside both ranges, so an untouched output can be told from a result.
        float out = -7.0f;
        ASSERT_TRUE(r.toPhysical ? v.ConvertToPhysical(r.in, out) : v.ConvertToNormalized(r.in, out)) << r.in;
        EXPECT_FLOAT_EQ(out, r.out) << r.in << (r.toPhysical ? " to physical" : " to normalized");
    }
    // A NaN matches no pair: refused, output kept.
    for (bool toPhysical : {true, false}) {
        float out = -7.0f;
        EXPECT_FALSE(toPhysical ? v.ConvertToPhysical(kNaN, out) : v.ConvertToNormalized(kNaN, out));
        EXPECT_EQ(out, -7.0f);
    }
    VerticalConverter empty;
    float out = -7.0f;
    EXPECT_FALSE(empty.ConvertToPhysical(0.5f, out));
    EXPECT_EQ(out, -7.0f);
}

TEST(OakXwConverter, HeightOrderTiesByPhysical) {
    VerticalConvertPair pairs[] = {{0.5f, 3.0f}, {0.5f, 1.0f}, {0.0f, 0.0f}};
    VerticalConverter v;
    for (auto& p : pairs) {
        ASSERT_TRUE(v.AddConvertPair(&p));
    }
    EXPECT_FALSE(v.Update(false));  // not marked
    // The refused update has not sorted: the list is still in order of insertion.
    EXPECT_EQ(v.pairs[0], &pairs[0]);
    v.WantUpdate();
    ASSERT_TRUE(v.Update(false));
    EXPECT_FALSE(v.wantUpdate);
    // Sorted by normalized value, then by physical: (0, 0), (0.5, 1), (0.5, 3).
    EXPECT_EQ(v.pairs, (std::vector<VerticalConvertPair*>{&pairs[2], &pairs[1], &pairs[0]}));
    // Equal neighbours: the later one with equal normalized value gives its physical value.
    float out = 0;
    // Interpolated between (0, 0) and (0.5, 1), which gives 0.5; with (0.5, 3) it would be 1.5.
    ASSERT_TRUE(v.ConvertToPhysical(0.25f, out));
    EXPECT_FLOAT_EQ(out, 0.5f);
}

TEST(OakXwConverter, PairListHandling) {
    HorizontalConvertPair a{{0, 0}, {0, 0}};
    HorizontalConvertPair b{{1, 0}, {0, 0}};
    HorizontalConverter h;
    EXPECT_TRUE(h.AddConvertPair(&a));
    EXPECT_FALSE(h.AddConvertPair(&a));
    EXPECT_TRUE(h.AddConvertPair(&b));
    EXPECT_EQ(h.pairs.size(), 2u);
    EXPECT_FALSE(h.wantUpdate);  // adding marks nothing
    // Put in past AddConvertPair so that the list is a, b, a: removal must take out both entries,
    // after which a second removal finds nothing.
    h.pairs.push_back(&a);
    EXPECT_TRUE(h.RemoveConvertPair(&a));
    EXPECT_EQ(h.pairs, (std::vector<HorizontalConvertPair*>{&b}));
    EXPECT_FALSE(h.RemoveConvertPair(&a));

    VerticalConvertPair v1{0, 0};
    VerticalConverter v;
    EXPECT_TRUE(v.AddConvertPair(&v1));
    EXPECT_FALSE(v.AddConvertPair(&v1));
    EXPECT_TRUE(v.RemoveConvertPair(&v1));
    EXPECT_TRUE(v.pairs.empty());
}

TEST(OakXwConverter, FanHandTable) {
    struct Row {
        char const* what;
        Vector2 in;
        bool toPhysical;
        Vector2 out;
    };
    // The centre is held by every sector and each map sends it onto the physical centre.
    {
        Fan fan;
        squareOfEight(fan);
        // The physical side is shifted by (2, -3) so that the expected centre differs from the
        // zero-initialised output.
        fan.centre.physical = {2.0f, -3.0f};
        for (auto& p : fan.pairs) {
            p.physical.x += 2.0f;
            p.physical.y -= 3.0f;
        }
        fan.build({0, 1, 2, 3, 4, 5, 6, 7});
        Vector2 p{};
        ASSERT_TRUE(fan.converter.ConvertToPhysical({0.5f, 0.5f}, p));
        EXPECT_NEAR(p.x, 2.0f, 1e-6);
        EXPECT_NEAR(p.y, -3.0f, 1e-6);
        Vector2 n{};
        ASSERT_TRUE(fan.converter.ConvertToNormalized({2.0f, -3.0f}, n));
        EXPECT_NEAR(n.x, 0.5f, 1e-6);
        EXPECT_NEAR(n.y, 0.5f, 1e-6);
    }
    // Right, up and left of the centre: the last triangle, (centre, left, right), has no area and
    // holds every point; being last, its distance-ratio map decides everywhere, the ray through
    // the first pair included (the first triangle would send (0.75, 0.5) to (5, 2.5)).
    {
        Fan fan;
        fan.pairs = {{{1.0f, 0.5f}, {10.0f, 0.0f}}, {{0.5f, 1.0f}, {0.0f, 10.0f}}, {{0.0f, 0.5f}, {-10.0f, 0.0f}}};
        fan.centre = {{0.5f, 0.5f}, {0.0f, 5.0f}};
        // Inserted left, right, up; the converter must list them by angle: right, up, left.
        fan.build({2, 0, 1});
        ASSERT_EQ(fan.converter.pairs,
                  (std::vector<HorizontalConvertPair*>{&fan.pairs[0], &fan.pairs[1], &fan.pairs[2]}));
        ASSERT_TRUE(fan.converter.toPhysical[2].degenerate);
        EXPECT_FALSE(fan.converter.toPhysical[0].degenerate);
        // The map uses the plain distance from the edge's start, not the position along it: (0,
        // -0.5) lies straight below the start at distance 1 and lands on the far end (10, 0). For
        // (0.75, 0.5) the distance 0.75 gives -10 + 20 * 0.75 = 5.
        Row const rows[] = {
            // Distance from (0, 0.5) over the edge length 1, from (-10, 0) towards (10, 0).
            {"above", {0.5f, 0.9f}, true, {static_cast<float>(-10 + 20 * std::sqrt(0.41)), 0.0f}},
            {"below", {0.0f, -0.5f}, true, {10.0f, 0.0f}},
            {"on the edge's start", {0.0f, 0.5f}, true, {-10.0f, 0.0f}},
            {"on the first pair's ray", {0.75f, 0.5f}, true, {5.0f, 0.0f}},
            {"inside the first triangle", {0.75f, 0.75f}, true, {static_cast<float>(-10 + 20 * std::sqrt(0.625)), 0.0f}},
        };
        for (auto const& r : rows) {
            Vector2 out{};
            ASSERT_TRUE(fan.converter.ConvertToPhysical(r.in, out)) << r.what;
            EXPECT_NEAR(out.x, r.out.x, 1e-5) << r.what;
            EXPECT_NEAR(out.y, r.out.y, 1e-5) << r.what;
        }
    }
    // Pairs on one ray share their key and keep their order of insertion.
    for (bool nearFirst : {true, false}) {
        Fan fan;
        fan.pairs = {{{1.0f, 0.5f}, {1, 0}}, {{2.0f, 0.5f}, {2, 0}}, {{0.5f, 1.0f}, {0, 1}}, {{0.0f, 0.5f}, {-1, 0}}};
        fan.centre = {{0.5f, 0.5f}, {0, 0}};
        // Pair 3, on the opposite side, goes in first in both runs, so the list must still be
        // sorted; the two pairs at angle 0 alone follow their order of insertion.
        fan.build(nearFirst ? std::vector<size_t>{3, 0, 1, 2} : std::vector<size_t>{3, 1, 0, 2});
        HorizontalConvertPair* const first = nearFirst ? &fan.pairs[0] : &fan.pairs[1];
        HorizontalConvertPair* const second = nearFirst ? &fan.pairs[1] : &fan.pairs[0];
        EXPECT_EQ(fan.converter.pairs,
                  (std::vector<HorizontalConvertPair*>{first, second, &fan.pairs[2], &fan.pairs[3]}));
    }
    // Two pairs build no fan: both directions fail and leave the output.
    {
        Fan fan;
        fan.pairs = {{{1.0f, 0.5f}, {1, 0}}, {{0.5f, 1.0f}, {0, 1}}};
        fan.centre = {{0.5f, 0.5f}, {0, 0}};
        // The update inside build reports success even though no triangles come of it; the missing
        // fan shows in the conversions.
        fan.build({0, 1});
        EXPECT_TRUE(fan.converter.toPhysical.empty());
        Vector2 out{7, 7};
        EXPECT_FALSE(fan.converter.ConvertToPhysical({0.6f, 0.6f}, out));
        EXPECT_FALSE(fan.converter.ConvertToNormalized({0.1f, 0.1f}, out));
        EXPECT_EQ(out.x, 7.0f);
    }
}

TEST(OakXwConverter, ChangesTakeEffectAtTheNextMarkedUpdate) {
    Fan fan;
    squareOfEight(fan);
    fan.build({0, 1, 2, 3, 4, 5, 6, 7});
    // The converter points at these pairs, but its triangles date from the last update, so the
    // edit alone has no effect.
    for (auto& p : fan.pairs) {
        p.physical.x *= 2;
        p.physical.y *= 2;
    }
    fan.centre.physical = {1.0f, 1.0f};  // a copy is held: this changes nothing
    Vector2 p{};
    // Not marked, so the corner still gives its old 5; after the marked update it gives 10.
    EXPECT_FALSE(fan.converter.Update(false));
    ASSERT_TRUE(fan.converter.ConvertToPhysical({1.0f, 1.0f}, p));
    EXPECT_NEAR(p.x, 5.0f, 1e-5);
    fan.converter.WantUpdate();
    EXPECT_TRUE(fan.converter.Update(false));
    ASSERT_TRUE(fan.converter.ConvertToPhysical({1.0f, 1.0f}, p));
    EXPECT_NEAR(p.x, 10.0f, 1e-5);
    EXPECT_NEAR(p.y, 10.0f, 1e-5);
    EXPECT_TRUE(fan.converter.Update(true));  // forced
}

TEST(OakXwConverter, AffineTransformerMapsAndDegenerateEdges) {
    xw::AffineTransformer t;
    Vector2 const same = t.Transform({3.0f, -4.0f});
    EXPECT_EQ(same.x, 3.0f);  // a new transformer is the identity
    EXPECT_EQ(same.y, -4.0f);
    // The three points fix the map x' = 1 + 2x, y' = 1 + 3y, so (1, 1) goes to (3, 4).
    t.SetAffineTransformer({{0, 0}, {1, 0}, {0, 1}}, {{1, 1}, {3, 1}, {1, 4}});
    EXPECT_FALSE(t.degenerate);
    Vector2 const m = t.Transform({1, 1});
    EXPECT_FLOAT_EQ(m.x, 3.0f);
    EXPECT_FLOAT_EQ(m.y, 4.0f);

    // A flat source triangle is reduced to its longest edge, the edges running from corner 0 to 1,
    // 1 to 2 and 2 to 0; on a tie the earlier edge wins. For (4, 0), (3, 0), (0, 0) the third edge
    // has length 4 and runs from x = 0 to 4.
    struct Row {
        char const* what;
        xw::Triangle2D from;
        float srcX0, srcX1;
    } const rows[] = {
        {"all in one point: the first edge", {{1, 1}, {1, 1}, {1, 1}}, 1, 1},
        {"first edge longest", {{0, 0}, {4, 0}, {1, 0}}, 0, 4},
        {"second edge longest", {{1, 0}, {0, 0}, {4, 0}}, 0, 4},
        {"third edge longest", {{4, 0}, {3, 0}, {0, 0}}, 0, 4},
        {"tie of first and second", {{0, 0}, {2, 0}, {0, 0}}, 0, 2},
    };
    for (auto const& r : rows) {
        xw::AffineTransformer d;
        d.SetAffineTransformer(r.from, {{0, 0}, {0, 0}, {0, 0}});
        EXPECT_TRUE(d.degenerate) << r.what;
        EXPECT_EQ(d.lineSrcX0, r.srcX0) << r.what;
        EXPECT_EQ(d.lineSrcX1, r.srcX1) << r.what;
    }
}

TEST(OakXwConverter, CoordinatesThatAreNotNumbersOrOverflow) {
    Fan fan;
    squareOfEight(fan);
    fan.build({0, 1, 2, 3, 4, 5, 6, 7});
    Vector2 const refused[] = {{kNaN, 0.5f}, {0.5f, kNaN}, {kInf, 0.5f}, {-kInf, 0.5f}, {0.5f, kInf}, {0.5f, -kInf}};
    for (Vector2 const& in : refused) {
        Vector2 out{7, 7};
        EXPECT_FALSE(fan.converter.ConvertToPhysical(in, out)) << in.x << "," << in.y;
        EXPECT_FALSE(fan.converter.ConvertToNormalized(in, out)) << in.x << "," << in.y;
        EXPECT_EQ(out.x, 7.0f);
        EXPECT_EQ(out.y, 7.0f);
    }
    // A finite extreme either finds no sector (its sector tests overflow) and leaves the output, or
    // is converted; an overflowing result is the caller's to refuse.
    Vector2 const extremes[] = {{1e38f, 0.5f}, {1e38f, 0.0f}, {-1e38f, -1e38f}, {0.5f, -1e38f}};
    for (Vector2 const& in : extremes) {
        for (bool toPhysical : {true, false}) {
            Vector2 out{7, 7};
            bool const done = toPhysical ? fan.converter.ConvertToPhysical(in, out)
                                         : fan.converter.ConvertToNormalized(in, out);
            if (!done) {
                EXPECT_EQ(out.x, 7.0f);
                EXPECT_EQ(out.y, 7.0f);
            }
        }
    }
    Vector2 out{};
    // 10 * 1e38 - 5 exceeds the largest float, about 3.4e38, so the result is infinite while the
    // call still succeeds.
    ASSERT_TRUE(fan.converter.ConvertToPhysical({1e38f, 0.5f}, out));
    EXPECT_TRUE(std::isinf(out.x));
    ASSERT_TRUE(fan.converter.ConvertToNormalized({1e37f, 0.0f}, out));
    // At 1e36 neighbouring floats are about 8e28 apart, so a tolerance of 1e30 allows around a
    // dozen steps.
    EXPECT_NEAR(out.x, 1e36f, 1e30f);
}

}  // namespace
