// Comparing lists of roots in tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

namespace rootlist
{
/// Same length, and each root within tol · max(1, |want|) of the one at its place.
inline ::testing::AssertionResult same(const std::vector<double>& got, const std::vector<double>& want, double tol)
{
    bool same = got.size() == want.size();
    for (size_t i = 0; same && i < got.size(); ++i)
        same = std::abs(got[i] - want[i]) <= tol * std::max(1.0, std::abs(want[i]));
    if (same)
        return ::testing::AssertionSuccess();
    std::ostringstream text;
    text.precision(12);
    text << "got";
    for (double r : got)
        text << " " << r;
    text << ", want";
    for (double r : want)
        text << " " << r;
    return ::testing::AssertionFailure() << text.str();
}
} // namespace rootlist
