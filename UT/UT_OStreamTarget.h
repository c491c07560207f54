/// UT_OStreamTarget: a standard output stream together with the form to write to it, binary or
/// text, for savers that write either form to one stream.
///
///     std::ofstream file(path, std::ios::binary);
///     ramp.save(UT_OStreamTarget(file, true));
///     if (!file) ...   // the stream's state tells whether writing failed
///
/// Copies refer to the same stream, which must outlive them.
#pragma once

#include <iosfwd>

class UT_OStreamTarget
{
public:
    UT_OStreamTarget(std::ostream& os, bool binary) noexcept : myStream(&os), myBinary(binary) {}

    std::ostream& stream() const noexcept { return *myStream; }
    bool binary() const noexcept { return myBinary; }

private:
    std::ostream* myStream;
    bool myBinary;
};
