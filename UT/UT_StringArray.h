/// UT_StringArray: the array of shared strings.
///
/// A UT_Array of UT_StringHolder elements, with the UT_Array layout {data, capacity, size} and
/// its growth rule. Copies of elements share their representations; every element the array
/// drops is released. New elements that an operation creates are null strings.
///
///     UT_StringArray names;
///     names.append(UT_StringHolder("RGB"));
///     names[0].c_str();   // "RGB"
#pragma once

#include "UT_Array.h"
#include "UT_StringHolder.h"

class UT_StringArray : public UT_Array<UT_StringHolder>
{
public:
    using UT_Array<UT_StringHolder>::UT_Array;
};
