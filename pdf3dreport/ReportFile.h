#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DocumentSink.h"
#include "UniqueFd.h"

/// The file a report is written to before it takes the output path's place.
///
/// The report goes to a new hidden file in the folder of the file it replaces
/// (through a symbolic link: the folder of the file the link leads to; the link
/// is kept) and is renamed over it only by Commit, once every write and the
/// close succeeded. Until then whatever stands at the output path stays as it
/// was; a ReportFile that goes without Commit removes its file, and so does
/// SIGTERM, SIGINT or SIGHUP, which then end the program. A replaced report
/// keeps its permission bits.
///
/// Only a path that names nothing yet or a regular file (directly or through a
/// link) can take a report: a folder, a device or a named pipe is never opened.
class ReportFile : public DocumentSink
{
public:
    /// Creates the hidden file for a report at `path`. Null, with the errno value
    /// in `error`, when the report cannot go there: EISDIR for a folder, EINVAL
    /// for anything else that is not a regular file, or what the file system said.
    static std::unique_ptr<ReportFile> Open(const std::string& path, int& error);

    ~ReportFile() override;
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    /// Appends bytes (buffered). 0, or the errno value of the write that failed;
    /// EFBIG past 4 GiB, where a PDF's 10-digit offsets end.
    int Write(const unsigned char* data, std::size_t size) override;
    /// Appends part of a file, copied by the kernel where it can (ranges that
    /// follow each other are copied in one go), else in blocks; the same errors,
    /// and EIO when the file ends early.
    int Copy(int fd, std::uint64_t offset, std::uint64_t size) override;

    /// Writes what is buffered, closes the file and renames it over the output
    /// path. 0, or the errno value of what failed (the hidden file is removed).
    int Commit();

    /// Where the report is being written (for tests and messages).
    const std::string& HiddenPath() const { return m_hidden; }

private:
    struct Key {}; // only Open makes them
public:
    explicit ReportFile(Key) {}

private:
    int Flush();
    int FlushCopy();
    void Discard();

    UniqueFd m_fd;
    std::string m_hidden; // the new file beside the final place
    std::string m_final;  // what it replaces
    std::vector<unsigned char> m_buffer;
    std::size_t m_used = 0;
    std::uint64_t m_written = 0;
    // The range of a file still to be appended after the buffer.
    int m_copyFd = -1;
    std::uint64_t m_copyOffset = 0;
    std::uint64_t m_copySize = 0;
    bool m_done = false;
};
