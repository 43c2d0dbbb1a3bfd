#pragma once

#include <cstddef>
#include <cstdint>

/// Where a document's bytes go while libharu writes it. Each call returns 0 when
/// the bytes were taken, else the errno value of the failure, which ends the save.
class DocumentSink
{
public:
    virtual ~DocumentSink() = default;
    /// Appends bytes.
    virtual int Write(const unsigned char* data, std::size_t size) = 0;
    /// Appends `size` bytes of the open regular file `fd`, from `offset`: the
    /// model's data, which need not pass through the program's memory.
    virtual int Copy(int fd, std::uint64_t offset, std::uint64_t size) = 0;
};
