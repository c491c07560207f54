// A second process for the shared-memory tests.
//
//   shm_child peer KEY            attaches KEY (64 bytes), waits for byte 0 == 1, writes byte 1 = 2,
//                                 prints "ok", waits for byte 0 == 3, detaches
//   shm_child hold KEY            attaches KEY, prints "ready" and waits to be killed
//   shm_child get REGISTRY KEY    with that registry name ("-": the usual one) gets and attaches
//                                 KEY (16 bytes, creating it): "ok entries=N" or "errno=E"
//   shm_child fill REGISTRY       gets keys -1, -2, ... until refused: "filled=N errno=E", then
//                                 attaches and detaches each: "left=N"
#include <UT/UT_SharedMem.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
bool waitForByte(volatile unsigned char* p, unsigned char value)
{
    for (int i = 0; i < 10000; ++i)
    {
        if (std::atomic_ref<unsigned char>(const_cast<unsigned char&>(*p)).load() == value)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

int peer(int64_t key)
{
    const int64_t id = UTshmGet(key, 64, UT_IPC_CREAT | 0777);
    void* address = id == -1 ? reinterpret_cast<void*>(-1) : UTshmAttach(id);
    if (address == reinterpret_cast<void*>(-1))
    {
        std::printf("errno=%d\n", errno);
        return 1;
    }
    unsigned char* block = static_cast<unsigned char*>(address);
    if (!waitForByte(block, 1))
        return 2;
    std::atomic_ref<unsigned char>(block[1]).store(2);
    std::printf("ok\n");
    std::fflush(stdout);
    if (!waitForByte(block, 3))
        return 3;
    return UTshmDetach(address) == 0 ? 0 : 4;
}

int hold(int64_t key)
{
    const int64_t id = UTshmGet(key, 64, UT_IPC_CREAT | 0777);
    if (id == -1 || UTshmAttach(id) == reinterpret_cast<void*>(-1))
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;)
        pause();
}

int get(int64_t key)
{
    const int64_t id = UTshmGet(key, 16, UT_IPC_CREAT | 0777);
    void* address = id == -1 ? reinterpret_cast<void*>(-1) : UTshmAttach(id);
    if (address == reinterpret_cast<void*>(-1))
    {
        std::printf("errno=%d\n", errno);
        return 0;
    }
    std::printf("ok entries=%d\n", UT_SharedMemTesting::totalEntries());
    UTshmDetach(address);
    return 0;
}

int fill()
{
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 2048 && limit.rlim_max >= 2048)
    {
        limit.rlim_cur = 2048;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    std::vector<int64_t> ids;
    for (int64_t key = -1;; --key)
    {
        const int64_t id = UTshmGet(key, 8, UT_IPC_CREAT | 0777);
        if (id == -1)
        {
            std::printf("filled=%zu errno=%d\n", ids.size(), errno);
            break;
        }
        ids.push_back(id);
    }
    for (int64_t id : ids)
    {
        void* address = UTshmAttach(id);
        if (address != reinterpret_cast<void*>(-1))
            UTshmDetach(address);
    }
    std::printf("left=%d\n", UT_SharedMemTesting::totalEntries());
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 64;
    const char* mode = argv[1];
    if (std::strcmp(mode, "peer") == 0)
        return peer(std::atoll(argv[2]));
    if (std::strcmp(mode, "hold") == 0)
        return hold(std::atoll(argv[2]));
    if (std::strcmp(argv[2], "-") != 0)
        UT_SharedMemTesting::useRegistryName(argv[2]);
    if (std::strcmp(mode, "get") == 0 && argc > 3)
        return get(std::atoll(argv[3]));
    if (std::strcmp(mode, "fill") == 0)
        return fill();
    return 64;
}
