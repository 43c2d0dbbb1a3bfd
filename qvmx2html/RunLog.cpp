#include "RunLog.h"

#include "ByteCodecvt.h"
#include "StringHelpers.h"

#include <ext/stdio_filebuf.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <locale>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How many names a run tries in one second before it does without a log: far more runs than
// a host starts at once, few enough that names planted by someone else cannot stall a run.
constexpr int kLogNameTries = 1000;

} // namespace

RunLogStream LogFile;

RunLogStream::RunLogStream() : std::wostream(nullptr) {}

RunLogStream::~RunLogStream()
{
    close();
}

void RunLogStream::attach(int fd, const std::string& path)
{
    close();
    auto buffer = std::make_unique<__gnu_cxx::stdio_filebuf<wchar_t>>(fd, std::ios::out);
    // The locale owns the facet (reference-counted by the standard library).
    buffer->pubimbue(std::locale(std::locale::classic(), new ByteCodecvt));
    struct stat created {};
    if (::fstat(fd, &created) == 0) {
        device_ = created.st_dev;
        inode_ = created.st_ino;
    }
    path_ = path;
    buffer_ = std::move(buffer);
    rdbuf(buffer_.get());
    clear();
}

void RunLogStream::close()
{
    if (!buffer_)
        return;
    flush();
    rdbuf(nullptr);
    buffer_.reset(); // closes the file
}

void RunLogStream::removeFile()
{
    // Another run's log may have taken the name since (in a folder without the sticky bit,
    // anyone may replace it): only the file this run created goes.
    struct stat now {};
    if (!path_.empty() && ::lstat(path_.c_str(), &now) == 0 && now.st_dev == device_ && now.st_ino == inode_)
        ::unlink(path_.c_str());
    path_.clear();
}

std::string GetLogFilePath()
{
    if (const char* configured = std::getenv("QUORVIX_TEMP_PATH"))
        return configured;

    // Anything under that name is used as it is: a log that cannot be created there leaves
    // the messages on standard output.
    const std::string dir = "/tmp/Quorvix";
    struct stat existing {};
    if (::stat(dir.c_str(), &existing) == 0)
        return dir;
    if (::mkdir(dir.c_str(), 0777) == 0) {
        // Shared by every user of the machine, as /tmp is: each may add logs, none may remove
        // or replace another's. Set after mkdir, which the umask would narrow.
        ::chmod(dir.c_str(), 01777);
        return dir;
    }
    // Another run may have just made it.
    if (errno == EEXIST && ::stat(dir.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode))
        return dir;
    return "./";
}

std::string currentDateTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char stamp[80] = {};
    if (localtime_r(&now, &local))
        std::strftime(stamp, sizeof stamp, "%Y_%m_%d_%H_%M_%S", &local);
    return stamp;
}

std::string openRunLog()
{
    const std::string stem =
        GetLogFilePath() + "/QuorvixWEB_" + currentDateTime();
    for (int n = 1; n <= kLogNameTries; ++n) {
        std::string path = stem;
        if (n > 1)
            path.append("_").append(std::to_string(n));
        path.append(".log");
        // A new file only: whatever holds the name already (another run's log, a link, a
        // named pipe) is left alone, and the next name is tried.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd >= 0) {
            const int flags = ::fcntl(fd, F_GETFL);
            if (flags != -1)
                ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
            LogFile.attach(fd, path);
            return path;
        }
        if (errno != EEXIST)
            break;
    }
    return {};
}

void LogData(const std::string& message, const std::string& /*sourceFile*/, std::uint64_t line,
             const std::string& /*buildDate*/, const std::string& /*buildTime*/)
{
    const std::string_view text(message.c_str()); // up to the first NUL byte

    const std::string lineText = std::to_string(line);
    std::string out(1, '\n');
    out += currentDateTime();
    out += ":  ";
    out += lineText;
    out += " : ";
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);

    if (LogFile.is_open()) {
        LogFile << L'\n' << encodeString(currentDateTime(), kCodePage) << L":  [" << encodeString(lineText, kCodePage)
                << L"] : " << encodeString(std::string(text), kCodePage);
        LogFile.flush();
    }
}
