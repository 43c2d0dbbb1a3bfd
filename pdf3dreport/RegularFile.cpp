/*
 * Opens a path for reading only after fstat on the opened descriptor shows a regular file, and can
 * hand that descriptor on to a C stream.
 */
#include "RegularFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

UniqueFd OpenRegularFile(const std::string& path, int& error)
{
    // O_NONBLOCK: opening a named pipe for reading would wait for a writer.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        error = errno;
        return fd;
    }
    struct stat info = {};
    // Checking the open descriptor judges the very file that will be read, not whatever the path
    // names later.
    if (::fstat(fd.Get(), &info) != 0) {
        error = errno;
        return UniqueFd();
    }
    if (!S_ISREG(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return UniqueFd();
    }
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags != -1)
        ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);
    error = 0;
    return fd;
}

FilePtr OpenRegularStream(const std::string& path)
{
    int error = 0;
    UniqueFd fd = OpenRegularFile(path, error);
    if (!fd)
        return FilePtr();
    FilePtr file(::fdopen(fd.Get(), "r"));
    // When fdopen fails, fd still owns the descriptor and closes it on return.
    if (file)
        fd.Release(); // the stream closes it now
    return file;
}
