// A dictionary with one entry of each of the nineteen types, for the JSON form's tests and the
// program that loads it short of memory.
#pragma once

#include <UT/UT_Matrix2T.h>
#include <UT/UT_Matrix3T.h>
#include <UT/UT_Matrix4T.h>
#include <UT/UT_Options.h>
#include <UT/UT_OptionsHolder.h>
#include <UT/UT_QuaternionT.h>

#include <cstdint>

/// One entry of each of the nineteen types, values that a float would not keep exactly.
inline UT_Options everyEntryType()
{
    UT_Options inner;
    inner.setInt64("depth", 3).setString("label", "in");
    UT_Options other;
    other.setBool("on", true);
    const UT_OptionsHolder dicts[] = {UT_OptionsHolder(inner), UT_OptionsHolder(other)};
    const int64_t ints[] = {-3, int64_t(1) << 60};
    const double reals[] = {0.1, -2.5e-300};
    const char* texts[] = {"x", "", "tab\there \"quoted\" \\"};

    UT_Options opts;
    opts.setInt64("t00", INT64_MIN).setBool("t01", true).setFloat("t02", 0.1);
    opts.setString("t03", "hi").setVector2("t04", 0.1, 2).setVector3("t05", 1, 0.2, 3);
    opts.setVector4("t06", 1, 2, 0.3, 4);
    opts.setQuaternion("t07", UT_QuaternionT<double>(0.1, 0.25, 0.125, 1));
    UT_Matrix3T<double> m3(1);
    m3(0, 2) = 0.3;
    opts.setMatrix3("t08", m3);
    UT_Matrix4T<double> m4(1);
    m4(3, 0) = -0.7;
    opts.setMatrix4("t09", m4).setUV("t10", UT_Vector2T<double>(5, 0.6));
    opts.setUVW("t11", UT_Vector3T<double>(7, 8, 0.9)).setStringRaw("t12", "raw text");
    opts.setInt64Array("t13", ints, 2).setFloatArray("t14", reals, 2);
    UT_Matrix2T<double> m2(1);
    m2(0, 1) = 0.5;
    opts.setMatrix2("t15", m2).setStringArray("t16", texts, 3);
    opts.setDict("t17", UT_OptionsHolder(inner)).setDictArray("t18", dicts, 2);
    return opts;
}
