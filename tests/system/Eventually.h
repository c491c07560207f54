// Waiting for something another thread or process does, without a fixed pause.
#pragma once

#include <chrono>
#include <thread>

/// Checks the condition every 2 ms until it holds; false when it still does not after 10 s.
template <typename Condition> bool eventually(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
