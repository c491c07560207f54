// A stand-in for the progress-dialog program, started by the interrupt manager as
// "kestrup.exe". It maps the application's status block itself (POSIX shared memory, without
// the library), appends its arguments and the operation text to the file named by
// FAKE_DIALOG_LOG, and then acts as FAKE_DIALOG_MODE says:
//   cancel   writes state 1 (interrupt requested) and waits to be killed
//   pause    writes state 2, after 300 ms state 0, and waits to be killed
//   vanish   writes state 2 and ends 300 ms later
//   die      ends at once
//   wait     waits to be killed
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace
{
void setState(unsigned char* block, int state)
{
    __atomic_store_n(reinterpret_cast<int*>(block), state, __ATOMIC_SEQ_CST);
}
} // namespace

int main(int argc, char** argv)
{
    const char* mode = std::getenv("FAKE_DIALOG_MODE");
    const std::string pid = argv[argc - 1];
    const std::string name = "/QuillonSHM" + pid + "." + std::to_string(geteuid());
    const int fd = shm_open(name.c_str(), O_RDWR, 0);
    unsigned char* block = nullptr;
    if (fd >= 0)
    {
        void* map = mmap(nullptr, 272, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED)
            block = static_cast<unsigned char*>(map);
        close(fd);
    }

    if (const char* logName = std::getenv("FAKE_DIALOG_LOG"))
    {
        if (FILE* log = std::fopen(logName, "a"))
        {
            for (int i = 1; i < argc; ++i)
                std::fprintf(log, "%s%s", i > 1 ? " " : "", argv[i]);
            std::fprintf(log, "\ntext=%s\n", block ? reinterpret_cast<char*>(block + 16) : "(no block)");
            std::fclose(log);
        }
    }
    if (!block || !mode || std::strcmp(mode, "die") == 0)
        return 0;
    if (std::strcmp(mode, "cancel") == 0)
        setState(block, 1);
    else if (std::strcmp(mode, "vanish") == 0)
    {
        setState(block, 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return 0;
    }
    else if (std::strcmp(mode, "pause") == 0)
    {
        setState(block, 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        setState(block, 0);
    }
    for (;;)
        pause();
}
