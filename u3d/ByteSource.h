#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace u3d {

/// Where the reader takes its bytes from: a file read one block at a time into a buffer
/// the size of the largest block read, or bytes already in memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    /// `size` bytes at `offset` (within Size()); valid until the next call.
    virtual const std::uint8_t* Read(std::uint64_t offset, std::size_t size) = 0;
};

class MemorySource final : public ByteSource {
public:
    MemorySource(const void* data, std::size_t size);
    std::uint64_t Size() const override { return m_size; }
    const std::uint8_t* Read(std::uint64_t offset, std::size_t size) override;

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};

class FileSource final : public ByteSource {
public:
    /// Throws ReadFailure when the file cannot be opened or measured.
    explicit FileSource(const std::string& path);
    std::uint64_t Size() const override { return m_size; }
    const std::uint8_t* Read(std::uint64_t offset, std::size_t size) override;

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> m_file;
    std::uint64_t m_size = 0;
    std::vector<std::uint8_t> m_buffer;
};

} // namespace u3d
