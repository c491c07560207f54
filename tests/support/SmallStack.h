// Runs a test body on a thread with a small stack. Work over deeply nested input that recursed
// as deep as the input goes would overflow it, where the main thread's 8 MiB might still hold
// a few hundred thousand small frames.
#pragma once

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace support
{

/// The stack the deep-input tests run on: room for ordinary work, far too small for one frame
/// per level of a 100 000-deep input.
inline constexpr std::size_t theSmallStackBytes = 2 << 20;

inline void runOnSmallStack(const std::function<void()>& body,
                            std::size_t stackBytes = theSmallStackBytes)
{
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, stackBytes), 0);
    pthread_t thread;
    auto run = [](void* data) -> void* {
        (*static_cast<const std::function<void()>*>(data))();
        return nullptr;
    };
    const int created =
        pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&body));
    pthread_attr_destroy(&attr);
    ASSERT_EQ(created, 0);
    pthread_join(thread, nullptr);
}

} // namespace support
