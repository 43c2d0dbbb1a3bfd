/*
 * Gathers rendered text in a 64 KiB buffer and writes it to a descriptor, retrying interrupted and
 * partial writes. The first failure's errno is kept. Every later write or flush throws it again
 * with the failure text, so nothing more reaches the file.
 */
#include "OutputFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace QV::Template {

namespace {

int createFile(const char* path, const std::string& failureText)
{
    // Mode 0666 is narrowed by the umask; O_TRUNC empties an existing file; O_CLOEXEC keeps the
    // descriptor out of child processes.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), failureText);
    return fd;
}

} // namespace

OutputFile::OutputFile(int fd, std::string failureText)
    : fd(fd), failureText(std::move(failureText)), buffer(std::make_unique_for_overwrite<char[]>(bufferSize))
{
}

// owned is declared before fd, so it is opened first and fd can read it.
OutputFile::OutputFile(const char* path, const std::string& failureText)
    : owned(createFile(path, failureText)), fd(owned.get()), failureText(failureText),
      buffer(std::make_unique_for_overwrite<char[]>(bufferSize))
{
}

OutputFile::~OutputFile()
{
    try {
        flush();
    } catch (...) {
        // A destructor reports nothing; flush() is how a caller learns of a failure.
    }
}

void OutputFile::print(const std::string& text)
{
    write(text.data(), text.size());
}

void OutputFile::write(const char* data, std::size_t size)
{
    if (failure != 0)
        throw std::system_error(failure, std::generic_category(), failureText);
    // With 65,500 of 65,536 bytes used, a 100-byte piece does not fit and forces a flush.
    if (size <= bufferSize - used) {
        if (size > 0)
            std::memcpy(buffer.get() + used, data, size);
        used += size;
        return;
    }
    flush();
    // After the flush, a piece under 32 KiB is gathered with later pieces; a larger one is written
    // from the caller's memory without a copy.
    if (size < bufferSize / 2) {
        std::memcpy(buffer.get(), data, size);
        used = size;
    } else {
        writeOut(data, size);
    }
}

void OutputFile::flush()
{
    // used is reset before writing, so a failed flush leaves nothing gathered to be written twice.
    const std::size_t size = std::exchange(used, 0);
    writeOut(buffer.get(), size);
}

void OutputFile::writeOut(const char* data, std::size_t size)
{
    if (failure != 0)
        throw std::system_error(failure, std::generic_category(), failureText);
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        // A write that takes zero bytes sets no errno, so it is recorded as EIO.
        if (written <= 0) {
            if (written < 0 && errno == EINTR)
                continue;
            failure = written < 0 ? errno : EIO;
            throw std::system_error(failure, std::generic_category(), failureText);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

} // namespace QV::Template
