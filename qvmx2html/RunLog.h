#pragma once

// The run log: every message goes to standard output and to a per-run log file.

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <sys/types.h>

/// The run log's wide stream, on the file the run created for it. Each element is written as
/// its low byte (ByteCodecvt), so message bytes reach the file unchanged.
class RunLogStream : public std::wostream {
public:
    RunLogStream();
    ~RunLogStream() override;
    RunLogStream(const RunLogStream&) = delete;
    RunLogStream& operator=(const RunLogStream&) = delete;

    bool is_open() const noexcept { return buffer_ != nullptr; }
    /// Writes from now on to `fd`, a new file at `path`, and owns it.
    void attach(int fd, const std::string& path);
    /// Writes out what is buffered and closes the file; the stream forgets nothing else.
    void close();
    /// Removes the file this stream was attached to, if that name still holds that file.
    void removeFile();

private:
    std::unique_ptr<std::wstreambuf> buffer_;
    std::string path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

/// The run log's stream; closed until openRunLog. Writes while it is closed are lost.
extern RunLogStream LogFile;

/// Directory of the run log: QUORVIX_TEMP_PATH as it is when set (even empty), else
/// /tmp/Quorvix (created when absent, open to every user with the sticky bit, as /tmp is),
/// else "./" when that cannot be created.
std::string GetLogFilePath();

/// Local time as "%Y_%m_%d_%H_%M_%S".
std::string currentDateTime();

/// Creates a new run log in GetLogFilePath(), "QuorvixWEB_<time stamp>.log", or when that name
/// is taken "QuorvixWEB_<time stamp>_2.log", "_3", ... and opens LogFile on it. Never opens a
/// file that was there before, never follows a link there, never waits on a named pipe.
/// Returns the path created, or nothing when no log could be created: LogFile then stays
/// closed and messages reach standard output only.
std::string openRunLog();

/// Writes one entry, the message up to its first NUL byte, to standard output
/// ("\n<stamp>:  <line> : <message>") and to the run log ("\n<stamp>:  [<line>] : <message>").
/// `sourceFile`, `buildDate` and `buildTime` are accepted and written nowhere.
void LogData(const std::string& message, const std::string& sourceFile, std::uint64_t line,
             const std::string& buildDate, const std::string& buildTime);
