/// UT_TempBuffer: scratch space of a known number of elements.
///
/// A count of at most N uses the room inside the object; a larger count gets a block from
/// new[]. The buffer is never resized, and its destructor gives a heap block back with
/// delete[], never the inner room. The default room is 256 bytes.
///
///     UT_TempBuffer<int64_t> values(n);   // inner room for up to 32 values
///     read(values.data(), n);
#pragma once

#include <algorithm>
#include <cstdint>

template <typename T, int64_t N = std::max<int64_t>(1, 256 / int64_t(sizeof(T)))>
class UT_TempBuffer
{
    static_assert(N > 0, "a temporary buffer needs inner room");

public:
    /// Room for count elements (a negative count counts as 0).
    explicit UT_TempBuffer(int64_t count)
        : myData(count <= N ? myRoom : new T[count]), myCount(std::max<int64_t>(count, 0))
    {
    }
    ~UT_TempBuffer()
    {
        if (myData != myRoom)
            delete[] myData;
    }

    UT_TempBuffer(const UT_TempBuffer&) = delete;
    UT_TempBuffer& operator=(const UT_TempBuffer&) = delete;

    T* data() { return myData; }
    const T* data() const { return myData; }
    /// The element count the buffer was built for.
    int64_t size() const { return myCount; }
    T& operator[](int64_t i) { return myData[i]; }
    const T& operator[](int64_t i) const { return myData[i]; }
    /// True when the elements live in a heap block rather than the inner room.
    bool isHeapBuffer() const { return myData != myRoom; }

private:
    T* myData;
    int64_t myCount;
    T myRoom[N];
};
