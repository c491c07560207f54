// Checks, in a fresh process, that the first thread to ask for its index gets 1 and the next
// thread 2.
#include <UT/UT_ThreadIndex.h>

#include <cstdio>
#include <thread>

int main()
{
    const int32_t first = UTgetThreadIndex();
    int32_t second = 0;
    std::thread([&] { second = UTgetThreadIndex(); }).join();
    if (first == 1 && second == 2)
        return 0;
    std::fprintf(stderr, "thread indices %d and %d, expected 1 and 2\n", first, second);
    return 1;
}
