#include "UT_Futex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "a futex word is a plain 32-bit word");

namespace
{
long utFutex(std::atomic<uint32_t> &word, int op, uint32_t value)
{
    return syscall(SYS_futex, reinterpret_cast<uint32_t *>(&word), op | FUTEX_PRIVATE_FLAG, value, nullptr,
                   nullptr, 0);
}
} // namespace

void UTfutexWait(std::atomic<uint32_t> &word, uint32_t expected)
{
    // EAGAIN (the word changed) and EINTR both mean: go back and look at the word.
    utFutex(word, FUTEX_WAIT, expected);
}

void UTfutexWake(std::atomic<uint32_t> &word, int count)
{
    utFutex(word, FUTEX_WAKE, static_cast<uint32_t>(count));
}
