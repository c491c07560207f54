/// UT_OStreamRef: a value that refers to a standard output stream, the second target (beside
/// the stream itself) of the binary writers and the string savers.
///
///     std::ofstream file(path, std::ios::binary);
///     UT_OStreamRef out(file);
///     UTwriteLengthCStringAlt(out, "name", 16);
///     if (!out.stream()) ...   // the stream's state tells whether writing failed
///
/// Writers that take a reference write to its stream and return the reference, so that calls
/// chain. Copies refer to the same stream, which must outlive them.
#pragma once

#include <iosfwd>

class UT_OStreamRef
{
public:
    explicit UT_OStreamRef(std::ostream& os) noexcept : myStream(&os) {}

    std::ostream& stream() const noexcept { return *myStream; }

private:
    std::ostream* myStream;
};
