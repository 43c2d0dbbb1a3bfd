/*
 * Asks for huge pages over the whole pages inside a buffer of at least 8 MiB; on platforms without
 * MADV_HUGEPAGE it does nothing.
 */
#include "MemoryAdvice.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

void adviseHugePages(void* data, std::size_t size) noexcept
{
#ifdef MADV_HUGEPAGE
    constexpr std::size_t kWorthIt = std::size_t{8} << 20;
    if (data == nullptr || size < kWorthIt)
        return;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // madvise takes only page-aligned ranges, so the start rounds up and the end rounds down; with
    // 4096-byte pages, a buffer at 0x1010 begins at 0x2000.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE); // advice only: errors change nothing
#else
    (void)data;
    (void)size;
#endif
}
