/// UT_TransformComponents: every component from which `UT_Matrix4T::xform` builds a transform:
/// the order, the translation, the rotation with its pivot, its offset and a rotation before
/// and after it, the scale and shear with their own pivot and offset, and the pivot frame of
/// the whole.
///
///     UT_TransformComponents<double> c;   // "srt" with "xyz", unit scale, nothing else
///     c.translate.assign(1, 2, 3);
///     c.rotate.assign(0, 90, 0);           // degrees
///     UT_Matrix4T<double> m(1.0);
///     m.xform(c, 0);                       // m is now the transform itself
///
/// A plain value copied as a whole; angles are in degrees.
#pragma once

#include "UT_TransformOrder.h"
#include "UT_Vector3T.h"

template <typename T>
struct UT_TransformComponents
{
    /// The defaults: order "srt" with rotation order "xyz", scale (1, 1, 1), everything else 0.
    UT_TransformComponents()
        : order(UT_TransformOrder::SRT, UT_TransformOrder::XYZ), translate(0, 0, 0),
          rotateOffset(0, 0, 0), postRotate(0, 0, 0), rotate(0, 0, 0), preRotate(0, 0, 0),
          rotatePivot(0, 0, 0), scaleOffset(0, 0, 0), scale(1, 1, 1), shear(0, 0, 0),
          scalePivot(0, 0, 0), pivot(0, 0, 0), pivotRotate(0, 0, 0)
    {
    }

    /// The order of translate, scale and the three rotations.
    UT_TransformOrder order;
    UT_Vector3T<T> translate;
    /// A translation at the end of the rotation step.
    UT_Vector3T<T> rotateOffset;
    /// Degrees about X, Y and Z (in that sequence) after the main rotation.
    UT_Vector3T<T> postRotate;
    /// The main rotation: degrees about X, Y and Z, the axes in the order's rotation order.
    UT_Vector3T<T> rotate;
    /// Degrees about X, Y and Z (in that sequence) before the main rotation.
    UT_Vector3T<T> preRotate;
    /// The point the rotation step turns about.
    UT_Vector3T<T> rotatePivot;
    /// A translation at the end of the scale step.
    UT_Vector3T<T> scaleOffset;
    UT_Vector3T<T> scale;
    /// Shears xy, xz and yz, as `UT_Matrix4T::shear` takes them.
    UT_Vector3T<T> shear;
    /// The point the scale step scales about.
    UT_Vector3T<T> scalePivot;
    /// The pivot point of the whole transform.
    UT_Vector3T<T> pivot;
    /// The orientation of the pivot frame, degrees about X, Y and Z.
    UT_Vector3T<T> pivotRotate;
};
