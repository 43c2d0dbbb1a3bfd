#include "FileHelpers.h"

#include "StringHelpers.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <system_error>
#include <unistd.h>

namespace {

std::optional<std::uint64_t> g_readErrorPast; // set by the test drive only

[[noreturn]] void throwErrno(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// open(2) that does not wait for the other end of a named pipe, as a stream that then blocks
// as usual. For regular files it is the same as fopen with the matching mode.
FileHandle openWithoutWaiting(const std::string& path, int flags, const char* mode)
{
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    const int status = ::fcntl(fd, F_GETFL);
    if (status != -1)
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    FileHandle file(::fdopen(fd, mode));
    if (!file)
        ::close(fd);
    return file;
}

} // namespace

bool is_file_exist(const std::wstring& path)
{
    // The same test as opening for reading, without blocking on a named pipe that has no
    // writer (it then fails later, when its size is asked for).
    const int fd = ::open(decodeString(path, kCodePage).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool readTextFile(const std::string& path, std::string& text)
{
    FileHandle file = openWithoutWaiting(path, O_RDONLY, "rb");
    if (!file)
        return false;
    text.clear();
    char block[65536];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, file.get())) > 0)
        text.append(block, got);
    return true;
}

ModelFile::ModelFile(const std::string& path) : path_(path), file_(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
{
    if (!file_)
        throwErrno("Cannot open " + path_);
    const off_t end = ::lseek(file_.get(), 0, SEEK_END);
    if (end < 0)
        throwErrno("Cannot seek in " + path_);
    if (::lseek(file_.get(), 0, SEEK_SET) != 0)
        throwErrno("Cannot seek in " + path_);
    size_ = static_cast<std::uint64_t>(end);
    readThrough_ = size_ == 0;
    ::posix_fadvise(file_.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
}

void ModelFile::rewind()
{
    if (::lseek(file_.get(), 0, SEEK_SET) != 0)
        throwErrno("Cannot seek in " + path_);
    offset_ = 0;
}

void ModelFile::failReadsPast(std::uint64_t offset)
{
    g_readErrorPast = offset;
}

void ModelFile::read(unsigned char* out, std::size_t length)
{
    if (g_readErrorPast && offset_ + length > *g_readErrorPast) {
        errno = EIO;
        throwErrno("Cannot read " + path_);
    }
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = ::read(file_.get(), out + done, length - done);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throwErrno("Cannot read " + path_);
        }
        if (got == 0) // the file shrank after it was sized
            throw std::system_error(EIO, std::generic_category(), "Unexpected end of " + path_);
        done += static_cast<std::size_t>(got);
    }
    offset_ += length;
    if (offset_ >= size_)
        readThrough_ = true;
}

void ModelFile::readRest()
{
    if (offset_ >= size_)
        return;
    const std::size_t block = static_cast<std::size_t>(std::min<std::uint64_t>(size_ - offset_, kModelBlock));
    const auto scratch = std::make_unique_for_overwrite<unsigned char[]>(block);
    while (offset_ < size_)
        read(scratch.get(), static_cast<std::size_t>(std::min<std::uint64_t>(size_ - offset_, block)));
}
