// Checks, in a fresh process, that the first thread to ask for its index gets 1 (the start-up
// asks on the main thread) and that N threads asking together get exactly 2 .. N + 1.
#include <UT/UT_ThreadIndex.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

int main()
{
    const int32_t first = UTgetThreadIndex();
    if (first != 1)
    {
        std::fprintf(stderr, "the main thread has index %d, expected 1\n", first);
        return 1;
    }

    constexpr int theThreads = 40;
    std::vector<int32_t> indices(theThreads);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < theThreads; ++i)
        threads.emplace_back(
            [&, i]
            {
                while (!go.load())
                    std::this_thread::yield();
                indices[i] = UTgetThreadIndex();
            });
    go = true;
    for (std::thread& t : threads)
        t.join();
    std::sort(indices.begin(), indices.end());
    for (int i = 0; i < theThreads; ++i)
    {
        if (indices[i] != i + 2)
        {
            std::fprintf(stderr, "sorted index %d of %d threads is %d, expected %d\n", i, theThreads,
                         indices[i], i + 2);
            return 1;
        }
    }
    return 0;
}
