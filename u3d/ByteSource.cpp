/*
 * Supplies bytes either by pointing into memory already held, or by seeking in a regular file and
 * reading into one buffer that each Read reuses.
 */
#include "ByteSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "ReadFailure.h"

namespace u3d {

MemorySource::MemorySource(const void* data, std::size_t size)
    : m_data(static_cast<const std::uint8_t*>(data))
    , m_size(size)
{
}

const std::uint8_t* MemorySource::Read(std::uint64_t offset, std::size_t)
{
    // This does no bounds check and no copy, so the caller keeps offset and size within Size().
    return m_data + offset;
}

namespace {

// The file opened for reading only when it is a regular one: a named pipe or a
// device is never waited on.
std::FILE* OpenRegular(const std::string& path)
{
    // O_NONBLOCK keeps open from waiting on a FIFO that has no writer. Once fstat shows a regular
    // file, blocking mode is restored for the reads.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat status {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    // On success the FILE owns the descriptor; on failure the descriptor is closed here.
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file)
        ::close(fd);
    return file;
}

} // namespace

FileSource::FileSource(const std::string& path)
    : m_file(OpenRegular(path))
{
    // The size is found by seeking to the end, and every Read then seeks back to its own offset.
    if (!m_file || fseeko(m_file.get(), 0, SEEK_END) != 0)
        throw ReadFailure{"file", 0, "cannot open the file"};
    const off_t size = ftello(m_file.get());
    if (size < 0)
        throw ReadFailure{"file", 0, "cannot open the file"};
    m_size = static_cast<std::uint64_t>(size);
}

const std::uint8_t* FileSource::Read(std::uint64_t offset, std::size_t size)
{
    m_buffer.resize(size);
    if (fseeko(m_file.get(), static_cast<off_t>(offset), SEEK_SET) != 0 ||
        std::fread(m_buffer.data(), 1, size, m_file.get()) != size)
        throw ReadFailure{"file", offset, "cannot read the file"};
    return m_buffer.data();
}

} // namespace u3d
