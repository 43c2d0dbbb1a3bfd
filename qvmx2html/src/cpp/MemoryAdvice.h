#pragma once

#include <cstddef>

/// Asks the kernel to back a large, not yet written buffer with huge pages. The payload's
/// buffers are hundreds of megabytes written once from start to end; with 4 KiB pages the
/// page faults alone cost about as much as the encoding. Small buffers and systems without
/// transparent huge pages are left as they are; the advice never changes the contents.
void adviseHugePages(void* data, std::size_t size) noexcept;
