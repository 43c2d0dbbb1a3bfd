/*
 * Writes a report into a hidden file created beside its final place and renames it over that place
 * only when every step succeeded. Open resolves the destination, creates the hidden file
 * exclusively and passes it to RemoveOnEndSignal. Write buffers bytes and Copy queues file ranges.
 * A pending range is written before new bytes are buffered, and the buffer is written before a
 * range is copied, so bytes land in call order. Commit drains both, closes and renames; a failure
 * or destruction without Commit goes through Discard, which unlinks the hidden file.
 */
#include "ReportFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>

#include "SignalRemoval.h"

namespace {

// 1 MiB: the write buffer, and the block size for copies that cannot use copy_file_range.
constexpr std::size_t kBufferSize = std::size_t{1} << 20;
// A PDF cross-reference entry holds a 10-digit offset, and libharu counts in 32 bits.
constexpr std::uint64_t kLargestReport = 0xFFFFFFFFu;

std::string Folder(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string BaseName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "<folder>/.<name>.<16 hex digits>"; a name too long for that gets a short
// fixed one instead, so the hidden file can always be created.
std::string HiddenName(const std::string& final, std::uint64_t random)
{
    char suffix[18];
    std::snprintf(suffix, sizeof suffix, ".%016llx", static_cast<unsigned long long>(random));
    std::string base = BaseName(final);
    // The leading dot, the name and the 17-character suffix must fit in one path component; e.g. a
    // 240-byte name gives 1 + 240 + 17 = 258, over Linux's 255, so the fixed name is used.
    if (1 + base.size() + std::strlen(suffix) > NAME_MAX)
        base = "pdf3dreport";
    std::string folder = Folder(final);
    if (folder.back() != '/')
        folder += '/';
    return folder + "." + base + suffix;
}

// What a report at `path` replaces: `final` is the path to rename over (the file
// a link leads to), `mode` the permission bits to keep (none for a new file).
int Destination(const std::string& path, std::string& final, bool& replaces, mode_t& mode)
{
    struct stat info = {};
    replaces = false;
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno != ENOENT)
            return errno;
        final = path; // a new report; a missing folder shows when the file is created
        return 0;
    }
    if (S_ISLNK(info.st_mode)) {
        // A link to a regular file is replaced through its target's real path, so rename swaps the
        // target and the link stays; a link to anything else reaches the type checks with stat's
        // result.
        if (::stat(path.c_str(), &info) != 0)
            return errno;
        if (S_ISREG(info.st_mode)) {
            char resolved[PATH_MAX];
            if (!::realpath(path.c_str(), resolved))
                return errno;
            final = resolved;
        }
    } else {
        final = path;
    }
    if (S_ISDIR(info.st_mode))
        return EISDIR;
    if (!S_ISREG(info.st_mode))
        return EINVAL;
    replaces = true;
    // Only the permission bits are kept; e.g. a mode of 0100644 gives 0644, applied to the hidden
    // file after it is created.
    mode = info.st_mode & 0777;
    // May the report replace it? Opening without truncating asks without changing it.
    UniqueFd probe(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    return probe ? 0 : errno;
}

} // namespace

std::unique_ptr<ReportFile> ReportFile::Open(const std::string& path, int& error)
{
    std::string final;
    bool replaces = false;
    mode_t mode = 0;
    error = Destination(path, final, replaces, mode);
    if (error != 0)
        return nullptr;

    auto report = std::make_unique<ReportFile>(Key{});
    std::random_device entropy;
    std::mt19937_64 random((std::uint64_t{entropy()} << 32) ^ entropy() ^ static_cast<std::uint64_t>(::getpid()));
    // O_EXCL makes a taken name fail with EEXIST, which only means another draw; any other error
    // ends the loop with error set, and after 100 collisions error holds EEXIST.
    for (int attempt = 0; attempt < 100 && !report->m_fd; ++attempt) {
        const std::string hidden = HiddenName(final, random());
        EndSignalsHeld held;
        const int fd = ::open(hidden.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            report->m_fd.Reset(fd);
            report->m_hidden = hidden;
            RemoveOnEndSignal(hidden);
        } else if ((error = errno) != EEXIST) {
            break;
        }
    }
    if (!report->m_fd) {
        report->m_done = true; // nothing to remove
        return nullptr;
    }
    if (replaces)
        ::fchmod(report->m_fd.Get(), mode);
    report->m_final = final;
    report->m_buffer.resize(kBufferSize);
    return report;
}

ReportFile::~ReportFile()
{
    if (!m_done)
        Discard();
}

int ReportFile::Write(const unsigned char* data, std::size_t size)
{
    // The total is checked before anything is queued, so a refused call leaves m_written
    // unchanged; e.g. at 4294967000 written, a 300-byte write passes 4294967295 and gets EFBIG.
    if (m_written + size > kLargestReport)
        return EFBIG;
    m_written += size;
    if (const int error = FlushCopy())
        return error;
    while (size > 0) {
        if (m_used == m_buffer.size()) {
            if (const int error = Flush())
                return error;
        }
        const std::size_t taken = std::min(size, m_buffer.size() - m_used);
        std::memcpy(m_buffer.data() + m_used, data, taken);
        m_used += taken;
        data += taken;
        size -= taken;
    }
    return 0;
}

int ReportFile::Flush()
{
    std::size_t done = 0;
    while (done < m_used) {
        // write may take fewer bytes than asked; the loop resumes from done until the whole buffer
        // is out, retrying after EINTR.
        const ssize_t wrote = ::write(m_fd.Get(), m_buffer.data() + done, m_used - done);
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += static_cast<std::size_t>(wrote);
    }
    m_used = 0;
    return 0;
}

int ReportFile::Copy(int fd, std::uint64_t offset, std::uint64_t size)
{
    if (m_written + size > kLargestReport)
        return EFBIG;
    m_written += size;
    // A range that starts where the pending one ends in the same file extends it; e.g. with offset
    // 100 and size 50 pending, a 50-byte call at offset 150 makes one 100-byte range, while one at
    // offset 160 first writes the pending 50.
    if (m_copySize > 0 && (fd != m_copyFd || offset != m_copyOffset + m_copySize)) {
        if (const int error = FlushCopy())
            return error;
    }
    if (m_copySize == 0) {
        m_copyFd = fd;
        m_copyOffset = offset;
    }
    m_copySize += size;
    return 0;
}

int ReportFile::FlushCopy()
{
    if (m_copySize == 0)
        return 0;
    if (const int error = Flush())
        return error;
    bool byKernel = true;
    while (m_copySize > 0) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(m_copySize, std::uint64_t{1} << 30));
        ssize_t copied = 0;
        if (byKernel) {
            // copy_file_range advances this local offset, not the source's file position; the null
            // destination offset makes the report's own position move, after the bytes already
            // flushed.
            auto offset = static_cast<off_t>(m_copyOffset);
            copied = ::copy_file_range(m_copyFd, &offset, m_fd.Get(), nullptr, chunk, 0);
            // Not between these two files (another file system, an old kernel):
            // through the buffer instead.
            if (copied < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                // The switch holds for the rest of this flush; continue retries the same chunk
                // with pread.
                byKernel = false;
                continue;
            }
        } else {
            copied = ::pread(m_copyFd, m_buffer.data(), std::min(chunk, m_buffer.size()),
                             static_cast<off_t>(m_copyOffset));
            if (copied > 0) {
                m_used = static_cast<std::size_t>(copied);
                if (const int error = Flush())
                    return error;
            }
        }
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied < 0)
            return errno;
        if (copied == 0)
            return EIO; // the file is shorter than it was
        m_copyOffset += static_cast<std::uint64_t>(copied);
        m_copySize -= static_cast<std::uint64_t>(copied);
    }
    return 0;
}

int ReportFile::Commit()
{
    // FlushCopy writes the buffer only when a range is pending, so the second Flush covers bytes
    // written after the last copy.
    int error = FlushCopy();
    if (error == 0)
        error = Flush();
    // Release hands the descriptor to close so m_fd no longer owns it; a failing close can report
    // a lost write, and then nothing is renamed.
    if (error == 0 && ::close(m_fd.Release()) != 0)
        error = errno;
    if (error == 0) {
        EndSignalsHeld held;
        if (::rename(m_hidden.c_str(), m_final.c_str()) == 0) {
            KeepOnEndSignal();
            m_done = true;
            return 0;
        }
        error = errno;
    }
    Discard();
    return error;
}

void ReportFile::Discard()
{
    EndSignalsHeld held;
    m_fd.Reset();
    ::unlink(m_hidden.c_str());
    KeepOnEndSignal();
    m_done = true;
}
