#pragma once

#include "FileHandle.h"
#include "Output.h"

#include <cstddef>
#include <memory>
#include <string>

namespace QV::Template {

/// Writes rendered text to a file while the template renders: small pieces gather in a buffer
/// of its own, large ones go to the file where they lie. A failed write throws
/// std::system_error whose text is the failure text given at construction followed by the
/// reason ("<failure text>: No space left on device"); after a failure nothing more is written.
class OutputFile : public Output {
public:
    static constexpr std::size_t bufferSize = 64 * 1024;

    /// Writes to the open descriptor `fd`, which stays the caller's (it is not closed here).
    explicit OutputFile(int fd, std::string failureText = "Writing the file failed");
    /// Creates or empties the file at `path` and writes to it; closes it when destroyed.
    /// Throws std::system_error when it cannot be opened.
    explicit OutputFile(const char* path, const std::string& failureText = "Writing the file failed");
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    /// Writes what is still gathered, without reporting a failure (call flush to learn of one).
    ~OutputFile() override;

    void print(const std::string& text) override;
    void write(const char* data, std::size_t size) override;
    /// Writes what is gathered; throws like write.
    void flush();

private:
    void writeOut(const char* data, std::size_t size);

    FileDescriptor owned; // the file opened here, if it was
    int fd;
    int failure = 0; // errno of the first failed write
    std::string failureText;
    std::unique_ptr<char[]> buffer;
    std::size_t used = 0;
};

} // namespace QV::Template
