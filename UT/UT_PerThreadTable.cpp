/*
 * Holds each thread's slot cache and counts out table ids, starting at 1.
 */
#include "UT_PerThreadTable.h"

constinit thread_local UT_PerThreadSlotCache theUTperThreadSlotCache
    __attribute__((tls_model("initial-exec")));

namespace
{
constinit std::atomic<uint64_t> theLastTableId{0};
} // namespace

uint64_t UTnewPerThreadTableId()
{
    // Relaxed order is enough, as only uniqueness matters.
    return theLastTableId.fetch_add(1, std::memory_order_relaxed) + 1;
}
