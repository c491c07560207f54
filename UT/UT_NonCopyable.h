/// UT_NonCopyable: a base class that takes copying and assignment away from its derived class.
///
///     class UT_FileBuf : public std::streambuf, UT_NonCopyableNS::UT_NonCopyable { ... };
///
/// It lives in a namespace of its own, so that deriving from it brings no library names into
/// the argument-dependent lookup of the derived class.
#pragma once

namespace UT_NonCopyableNS
{
class UT_NonCopyable
{
protected:
    constexpr UT_NonCopyable() noexcept = default;
    ~UT_NonCopyable() = default;

public:
    UT_NonCopyable(const UT_NonCopyable&) = delete;
    UT_NonCopyable& operator=(const UT_NonCopyable&) = delete;
};
} // namespace UT_NonCopyableNS

using UT_NonCopyableNS::UT_NonCopyable;
