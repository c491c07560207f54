// Attaching and detaching a 1 MiB shared-memory segment, against POSIX shared memory used
// directly.
//
// Create: a segment no one holds, made, mapped, touched once, unmapped and removed. Open: a
// segment another holder keeps, opened, mapped, touched and unmapped. The registry's share of
// the cost is its lock, the check of its table and the purge of ended processes; the table
// holds the entries of this process only.

#include <UT/UT_SharedMem.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr int theSize = 1 << 20;

int64_t benchKey()
{
    return -static_cast<int64_t>(getpid()) * 1000 - 999;
}

void touch(void* address)
{
    static_cast<volatile char*>(address)[0] = 1;
    benchmark::ClobberMemory();
}

void BM_SharedMem_Create(benchmark::State& state)
{
    const int64_t key = benchKey();
    for (auto _ : state)
    {
        void* address = UTshmAttach(UTshmGet(key, theSize, UT_IPC_CREAT | 0777));
        touch(address);
        UTshmDetach(address);
    }
}
BENCHMARK(BM_SharedMem_Create);

void BM_PosixShm_Create(benchmark::State& state)
{
    const std::string name = "/QuillonBenchRaw" + std::to_string(getpid());
    for (auto _ : state)
    {
        const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (ftruncate(fd, theSize + 1) != 0)
            state.SkipWithError("ftruncate");
        void* address = mmap(nullptr, theSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        touch(address);
        munmap(address, theSize);
        close(fd);
        shm_unlink(name.c_str());
    }
}
BENCHMARK(BM_PosixShm_Create);

void BM_SharedMem_Open(benchmark::State& state)
{
    const int64_t key = benchKey() - 1;
    UT_SharedMem holder(key, theSize);
    holder.getMemory(true);
    for (auto _ : state)
    {
        void* address = UTshmAttach(UTshmGet(key, 0, 0777));
        touch(address);
        UTshmDetach(address);
    }
}
BENCHMARK(BM_SharedMem_Open);

void BM_PosixShm_Open(benchmark::State& state)
{
    const std::string name = "/QuillonBenchRawOpen" + std::to_string(getpid());
    const int held = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (ftruncate(held, theSize + 1) != 0)
        state.SkipWithError("ftruncate");
    for (auto _ : state)
    {
        const int fd = shm_open(name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0);
        struct stat st;
        fstat(fd, &st); // the owner and size checks an opener makes
        void* address = mmap(nullptr, theSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        touch(address);
        munmap(address, theSize);
        close(fd);
    }
    close(held);
    shm_unlink(name.c_str());
}
BENCHMARK(BM_PosixShm_Open);
} // namespace

BENCHMARK_MAIN();
