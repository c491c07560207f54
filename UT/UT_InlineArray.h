/// UT_InlineArray: a UT_Array with room for N elements inside the object itself.
///
/// Small arrays that live on the stack or inside another object allocate nothing until they
/// outgrow their inline room; after that they live on the heap like any UT_Array and never
/// return to the inline room, even when emptied. The inline room is never freed.
///
///     UT_InlineArray<int, 8> ids;   // data -> inline room, capacity 8, size 0
///     ids.append(1);                // no allocation
///
/// An inline array must not itself be relocated by its bytes (its data pointer points into the
/// object), so it cannot be an element of a UT_Array.
#pragma once

#include "UT_Array.h"

template <typename T, int64_t N>
class UT_InlineArray : public UT_Array<T>
{
    static_assert(N > 0, "an inline array needs room for at least one element");
    // The inline room must sit directly behind the header, where UT_Array looks for it.
    static_assert(alignof(T) <= alignof(UT_Array<T>), "over-aligned elements cannot be inline");

public:
    UT_InlineArray() { this->useExternalStorage(inlineRoom(), 0, N); }

    /// Copies src; its elements stay in the inline room when they fit.
    UT_InlineArray(const UT_Array<T>& src) : UT_InlineArray() { UT_Array<T>::operator=(src); }
    UT_InlineArray(const UT_InlineArray& src) : UT_InlineArray() { UT_Array<T>::operator=(src); }

    /// Moves src as UT_Array move assignment does: a heap block changes hands, elements in an
    /// inline room are moved one by one.
    UT_InlineArray(UT_Array<T>&& src) : UT_InlineArray() { UT_Array<T>::operator=(std::move(src)); }
    UT_InlineArray(UT_InlineArray&& src) : UT_InlineArray()
    {
        UT_Array<T>::operator=(std::move(src));
    }

    UT_InlineArray& operator=(const UT_Array<T>& src)
    {
        UT_Array<T>::operator=(src);
        return *this;
    }
    UT_InlineArray& operator=(const UT_InlineArray& src)
    {
        UT_Array<T>::operator=(src);
        return *this;
    }
    UT_InlineArray& operator=(UT_Array<T>&& src)
    {
        UT_Array<T>::operator=(std::move(src));
        return *this;
    }
    UT_InlineArray& operator=(UT_InlineArray&& src)
    {
        UT_Array<T>::operator=(std::move(src));
        return *this;
    }

private:
    T* inlineRoom() { return reinterpret_cast<T*>(myRoom); }

    alignas(T) unsigned char myRoom[N * sizeof(T)];
};
