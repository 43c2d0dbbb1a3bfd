#pragma once

// File access of the page generator: paths are byte strings handed to the C library unchanged.

#include "FileHandle.h"
#include "Payload.h"

#include <cstddef>
#include <cstdint>
#include <string>

/// An open C stream, closed when the handle goes (the template engine's own handle).
using QV::Template::FileHandle;
using QV::Template::FileDescriptor;

/// True when the path, narrowed byte for byte, opens for reading (a readable directory does;
/// a named pipe is not waited for).
bool is_file_exist(const std::wstring& path);

/// Reads a whole file as text; false when it does not open (a named pipe is not waited for).
bool readTextFile(const std::string& path, std::string& text);

/// The model file, read front to back in pieces. Its length is where seeking to its end lands
/// when it is opened (the length that counts, whatever the file system said before); exactly
/// that many bytes are read.
class ModelFile : public ModelSource {
public:
    /// Opens and sizes the file; throws std::system_error when it cannot.
    explicit ModelFile(const std::string& path);

    std::uint64_t size() const override { return size_; }
    void rewind() override;
    /// Throws std::system_error on a read error or when the file ends early.
    void read(unsigned char* out, std::size_t length) override;

    /// True once every byte has been read in one pass from the start.
    bool readThrough() const noexcept { return readThrough_; }
    /// Reads what the current pass has not read yet, to learn whether the whole model reads.
    void readRest();

    /// For the test drive only: from now on, a read that would reach past `offset` fails the
    /// way a disk's read error does (EIO), in every model file of the process.
    static void failReadsPast(std::uint64_t offset);

private:
    std::string path_;
    FileDescriptor file_;
    std::uint64_t size_ = 0;
    std::uint64_t offset_ = 0;
    bool readThrough_ = false;
};
