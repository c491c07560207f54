/// UT_PivotFrame: the frame about which a transform is built and taken apart: a pivot point and
/// the orientation of the frame at that point.
///
/// The transform's components act inside the frame. Building one (`UT_Matrix4T::xform`) first
/// moves the pivot point to the origin and takes the frame's rotation off, then applies the
/// components, then puts the rotation and the point back; taking one apart
/// (`UT_Matrix4T::explode`) undoes exactly that wrapping before it reads the components.
///
///     UT_PivotFrame<double> frame(UT_Vector3T<double>(1, 2, 3), UT_Vector3T<double>(0, 90, 0));
///
/// A plain value.
#pragma once

#include "UT_Vector3T.h"

template <typename T>
struct UT_PivotFrame
{
    /// The origin with no rotation.
    UT_PivotFrame() : position(0, 0, 0), rotate(0, 0, 0) {}
    UT_PivotFrame(const UT_Vector3T<T>& point, const UT_Vector3T<T>& angles)
        : position(point), rotate(angles)
    {
    }

    /// The pivot point.
    UT_Vector3T<T> position;
    /// The frame's orientation in degrees about X, Y and Z, applied in that sequence.
    UT_Vector3T<T> rotate;
};
