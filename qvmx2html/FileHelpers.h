#pragma once

// File access of the page generator: paths are byte strings handed to the C library unchanged.

#include "FileHandle.h"

#include <cstdint>
#include <cstdio>
#include <string>

/// An open C stream, closed when the handle goes (the template engine's own handle).
using QV::Template::FileHandle;

/// fopen of the byte path; empty handle on failure (errno tells why).
FileHandle openFile(const std::string& path, const char* mode);

/// Creates or empties the page file for writing, like fopen mode "w"; empty handle on failure.
/// A named pipe without a reader is a failure, not a wait.
FileHandle openPageForWriting(const std::string& path);

/// True when the path, narrowed byte for byte, opens for reading (a readable directory does;
/// a named pipe is not waited for).
bool is_file_exist(const std::wstring& path);

/// Reads one file whole: its length comes from seeking to its end (the length that counts,
/// whatever the file system said before), then readInto fills a buffer of that length.
class WholeFileReader {
public:
    /// Opens and sizes the file; throws std::system_error when it cannot.
    explicit WholeFileReader(const std::string& path);
    std::uint64_t size() const noexcept { return size_; }
    /// Reads size() bytes into `out`; throws std::system_error on a read error or a short file.
    void readInto(unsigned char* out);

private:
    std::string path_;
    FileHandle file_;
    std::uint64_t size_ = 0;
};

/// Reads a whole file as text; false when it does not open (a named pipe is not waited for).
bool readTextFile(const std::string& path, std::string& text);

/// Writes `text` to the already opened `file` and closes it, checking both.
/// Throws std::system_error with the reason when either fails.
void writeAndClose(FileHandle file, const std::string& text);
