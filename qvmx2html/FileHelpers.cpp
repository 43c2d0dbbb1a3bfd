#include "FileHelpers.h"

#include "StringHelpers.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <system_error>

namespace {

[[noreturn]] void throwErrno(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace

FileHandle openFile(const std::string& path, const char* mode)
{
    return FileHandle(std::fopen(path.c_str(), mode));
}

namespace {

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

FileHandle openPageForWriting(const std::string& path)
{
    // A pipe without a reader fails (ENXIO) instead of stopping the run.
    return openWithoutWaiting(path, O_WRONLY | O_CREAT | O_TRUNC, "w");
}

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

WholeFileReader::WholeFileReader(const std::string& path) : path_(path), file_(openFile(path, "rb"))
{
    if (!file_)
        throwErrno("Cannot open " + path_);
    if (fseeko(file_.get(), 0, SEEK_END) != 0)
        throwErrno("Cannot seek in " + path_);
    const off_t end = ftello(file_.get());
    if (end < 0)
        throwErrno("Cannot size " + path_);
    if (fseeko(file_.get(), 0, SEEK_SET) != 0)
        throwErrno("Cannot seek in " + path_);
    size_ = static_cast<std::uint64_t>(end);
}

void WholeFileReader::readInto(unsigned char* out)
{
    std::uint64_t done = 0;
    while (done < size_) {
        const std::size_t got = std::fread(out + done, 1, size_ - done, file_.get());
        if (got == 0) {
            if (std::ferror(file_.get()))
                throwErrno("Cannot read " + path_);
            // The file shrank after it was sized.
            throw std::system_error(EIO, std::generic_category(), "Unexpected end of " + path_);
        }
        done += got;
    }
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

void writeAndClose(FileHandle file, const std::string& text)
{
    std::FILE* raw = file.release();
    const bool written = std::fwrite(text.data(), 1, text.size(), raw) == text.size();
    const int writeErrno = errno;
    const bool flushed = written && std::fflush(raw) == 0;
    const int flushErrno = errno;
    const bool closed = std::fclose(raw) == 0;
    if (!written)
        throw std::system_error(writeErrno, std::generic_category(), "Writing the page failed");
    if (!flushed || !closed)
        throw std::system_error(flushed ? errno : flushErrno, std::generic_category(),
                                "Writing the page failed");
}
