/// Lines, segments and perpendiculars in space: where two lines come closest, the closest pair
/// of points of two segments, where lines and segments meet, and a unit vector perpendicular
/// to a given one. The geometric members of `UT_Vector3T` (barycentric coordinates, frames,
/// projections, distances) are declared with the class and defined with these.
///
/// A line is a point p and a direction d (the points p + u·d); a segment is its end points a
/// and b, with the parameter u running from 0 at a to 1 at b and the point at u formed as
/// a·(1 - u) + b·u. Pairs of parameters come back as a `UT_Vector2T` whose x belongs to the
/// first segment.
///
///     UT_Vector3T<float> a0(0, 0, 0), a1(1, 0, 0), b0(0.5f, 1, 0), b1(0.5f, 2, 0);
///     UT_Vector2T<float> st = UTsegmentClosestParameters(a0, a1, b0, b1);   // (0.5, 0)
///
///     UT_Vector3T<float> hit;
///     UTsegmentLineIntersection(hit, a0, a1, b0, b1 - b0);   // 0: hit = (0.5, 0, 0)
///
/// Every function exists for the five element types and computes as the table of
/// UT_VectorTypes.h says: dot products and differences in the element type (rounded once for
/// half, wrapping for integers), square roots and thresholds in float or double. The tolerance
/// written 1e-5 is the single-precision value, widened for double. Integer divisions never
/// trap: a zero divisor gives a quotient of 0.
#pragma once

#include "UT_Vector2T.h"
#include "UT_Vector3T.h"

/// The parameters s and t of the closest points p0 + s·d0 and p1 + t·d1 of two lines, from
/// five dot products in the element type combined in double. Returns the denominator
/// (d1·d1)(d0·d0) - (d1·d0)², untested: parallel lines give 0 and non-finite parameters.
template <typename T>
double UTlineClosestParameters(const UT_Vector3T<T>& p0, const UT_Vector3T<T>& d0,
                               const UT_Vector3T<T>& p1, const UT_Vector3T<T>& d1, T& s, T& t);

/// Whether the closest points of the lines carrying segments a0-a1 and b0-b1 lie within both
/// segments (their parameters within [-1e-5, 1 + 1e-5]; exactly [0, 1] for integers). False
/// for a denominator within ±1e-5 (parallel or point-like segments). The parameter on the
/// second segment is written to t in every case. The distance between the two points is not
/// measured: skew segments can pass.
template <typename T>
bool UTclosestPointsWithinSegments(const UT_Vector3T<T>& a0, const UT_Vector3T<T>& a1,
                                   const UT_Vector3T<T>& b0, const UT_Vector3T<T>& b1, T& t);

/// The parameter in [0, 1] of the point of segment a-b closest to p; 0 when a equals b.
template <typename T>
T UTsegmentPointParameter(const UT_Vector3T<T>& a, const UT_Vector3T<T>& b,
                          const UT_Vector3T<T>& p);

/// The parameters (s, t) of the closest pair of points of segments a0-a1 and b0-b1. Parallel
/// (|(dA·dB)² - 1| < 0.001 for the unit directions) and point-like segments go to
/// `UTsegmentClosestParametersParallel`. A pair outside the segments is clamped, and the
/// better of the two pairs with one parameter clamped and the other projected wins (a tie
/// keeps the clamped s).
template <typename T>
UT_Vector2T<T> UTsegmentClosestParameters(const UT_Vector3T<T>& a0, const UT_Vector3T<T>& a1,
                                          const UT_Vector3T<T>& b0, const UT_Vector3T<T>& b1);

/// The parameters (s, t) of a closest pair of points of segments that are points (length
/// within 1e-5) or parallel. Two points give (0, 0), one point the other segment's projected,
/// clamped parameter; parallel segments the middle of the overlap of the second one's shadow
/// with the first, or the nearest ends when they do not overlap.
template <typename T>
UT_Vector2T<T> UTsegmentClosestParametersParallel(const UT_Vector3T<T>& a0,
                                                  const UT_Vector3T<T>& a1,
                                                  const UT_Vector3T<T>& b0,
                                                  const UT_Vector3T<T>& b1);

/// Writes into r a unit vector perpendicular to v: (v × e) × v normalised, e the axis of v's
/// smallest component (ties as `UT_Vector3T::findMinAbsAxis`). A zero v gives (0, 0, 0).
template <typename T>
void UTperpendicularUnitVector(UT_Vector3T<T>& r, const UT_Vector3T<T>& v);

/// Result codes of `UTlineIntersection` and `UTsegmentLineIntersection`.
enum : int
{
    UT_INTERSECT_FOUND = 0,         ///< the point was found where the routine requires
    UT_INTERSECT_PARALLEL = -1,     ///< the directions are parallel; the point is not written
    UT_INTERSECT_BEHIND = -2,       ///< behind the line argument's origin, or before a
    UT_INTERSECT_BEYOND_END = -3    ///< beyond the segment's end b
};

/// Where the line p1 + t·d1 meets the line p2 + s·d2; for skew lines, the point of the first
/// nearest to the second. |d1 × d2|² within ±1e-5 (0 for integers) returns -1 and leaves out
/// alone; otherwise out is written and the result is -2 when the point lies behind p2 along
/// d2 (s < 0), else 0.
template <typename T>
int UTlineIntersection(UT_Vector3T<T>& out, const UT_Vector3T<T>& p1, const UT_Vector3T<T>& d1,
                       const UT_Vector3T<T>& p2, const UT_Vector3T<T>& d2);

/// Where segment a-b meets the line q + s·d, with the codes of `UTlineIntersection` plus -2
/// for a point before a and -3 for one beyond b (both ends count as on the segment). On -1
/// out is not written.
template <typename T>
int UTsegmentLineIntersection(UT_Vector3T<T>& out, const UT_Vector3T<T>& a,
                              const UT_Vector3T<T>& b, const UT_Vector3T<T>& q,
                              const UT_Vector3T<T>& d);
