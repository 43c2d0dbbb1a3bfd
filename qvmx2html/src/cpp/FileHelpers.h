#pragma once

// File access of the page generator: paths are byte strings handed to the C library unchanged.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
/// An open C stream, closed when the handle goes.
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

/// fopen of the byte path; empty handle on failure (errno tells why).
FileHandle openFile(const std::string& path, const char* mode);

/// True when the path, narrowed byte for byte, opens for reading (a readable directory does).
bool is_file_exist(const std::wstring& path);

/// A whole file in memory.
struct FileBytes {
    std::unique_ptr<unsigned char[]> data;
    std::uint64_t size = 0;
};

/// Reads the whole file: its length from seeking to the end, then one buffer of that length.
/// Throws std::system_error when the file cannot be opened or read in full, std::bad_alloc
/// when the buffer cannot be had.
FileBytes readWholeFile(const std::string& path);

/// Reads a whole file as text; false when it does not open.
bool readTextFile(const std::string& path, std::string& text);

/// Writes `text` to the already opened `file` and closes it, checking both.
/// Throws std::system_error with the reason when either fails.
void writeAndClose(FileHandle file, const std::string& text);
