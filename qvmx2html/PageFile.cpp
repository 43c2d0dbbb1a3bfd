#include "PageFile.h"

#include "StopSignals.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kWriteFailed = "Writing the page failed";

// Opens the path for writing without creating or emptying it: can the page go there?
bool writable(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// The canonical path of an existing file, or empty.
std::string resolved(const std::string& path)
{
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

// The hidden name of the new page: the page's own name when it fits within the folder's name
// limit together with the random part, else a short fixed prefix alone.
std::string hiddenName(const std::string& base, std::uint64_t random, std::size_t nameMax)
{
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random));
    if (base.size() + 2 + 16 <= nameMax)
        return "." + base + "." + suffix;
    return std::string(".qvmx2html.") + suffix;
}

// Copies the whole of `from` to `to` from their current offsets; 0, or the errno that stopped it.
int copyAll(int from, int to)
{
    std::vector<char> buffer(1u << 18);
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got == 0)
            return 0;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        std::size_t done = 0;
        while (done < static_cast<std::size_t>(got)) {
            const ssize_t put = ::write(to, buffer.data() + done, static_cast<std::size_t>(got) - done);
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            done += static_cast<std::size_t>(put);
        }
    }
}

} // namespace

std::unique_ptr<PageFile> PageFile::open(const std::string& path)
{
    auto page = std::make_unique<PageFile>(Key{});

    // Which file would the page replace, and may it?
    std::string final;
    bool replacesFile = false;
    mode_t mode = 0;
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) {
        if (errno == ENOENT)
            final = path;
    } else if (S_ISREG(link.st_mode)) {
        final = path;
        replacesFile = true;
        mode = link.st_mode;
    } else if (S_ISLNK(link.st_mode)) {
        struct stat target {};
        if (::stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode)) {
            final = resolved(path);
            replacesFile = true;
            mode = target.st_mode;
        }
    }
    if (replacesFile && !writable(path))
        return nullptr; // as opening it for writing would have refused
    if (!final.empty() && page->createBeside(final)) {
        if (replacesFile)
            ::fchmod(page->file_.get(), mode & 0777);
        return page;
    }

    // Written through (or no new file could be made beside the page: then in place).
    const StopSignalsHeld held; // a stop signal finds the file registered, or not yet touched
    const bool existed = ::lstat(path.c_str(), &link) == 0 && ::access(path.c_str(), F_OK) == 0;
    page->file_.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!page->file_)
        return nullptr; // a pipe without a reader fails (ENXIO) instead of stopping the run
    const int flags = ::fcntl(page->file_.get(), F_GETFL);
    if (flags != -1)
        ::fcntl(page->file_.get(), F_SETFL, flags & ~O_NONBLOCK);
    struct stat opened {};
    if (::fstat(page->file_.get(), &opened) == 0 && S_ISREG(opened.st_mode)) {
        if (!existed)
            page->created_ = resolved(path);
        registerUnfinishedFile(AT_FDCWD, page->created_, page->file_.get());
    }
    return page;
}

// A new, empty file beside `final` under a hidden name, in the folder held open, so that the
// length of the folder's path does not count against the new name. Permissions as for any new
// file (0666 less the umask). False when none can be created there.
bool PageFile::createBeside(const std::string& final)
{
    const auto slash = final.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : final.substr(0, slash);
    const std::string base = slash == std::string::npos ? final : final.substr(slash + 1);
    folder_.reset(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder_)
        return false;
    const long limit = ::fpathconf(folder_.get(), _PC_NAME_MAX);
    const std::size_t nameMax = limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;

    std::random_device entropy;
    std::mt19937_64 random((std::uint64_t{entropy()} << 32) ^ entropy() ^ static_cast<std::uint64_t>(::getpid()));
    const StopSignalsHeld held; // a stop signal finds the new file registered, or not yet made
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = hiddenName(base, random(), nameMax);
        const int created = ::openat(folder_.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (created >= 0) {
            file_.reset(created);
            temporary_ = name;
            finalName_ = base;
            registerUnfinishedFile(folder_.get(), temporary_);
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    folder_.reset();
    return false;
}

PageFile::~PageFile()
{
    if (!committed_)
        discard();
}

void PageFile::commit()
{
    if (temporary_.empty())
        forgetUnfinishedFile(); // written through: nothing to undo once it is closed
    if (file_.close() != 0) {
        const int error = errno;
        discard();
        throw std::system_error(error, std::generic_category(), kWriteFailed);
    }
    if (!temporary_.empty() && ::renameat(folder_.get(), temporary_.c_str(), folder_.get(), finalName_.c_str()) != 0) {
        const int error = writeIntoOldPage(errno);
        if (error != 0) {
            discard();
            throw std::system_error(error, std::generic_category(), kWriteFailed);
        }
    }
    forgetUnfinishedFile();
    committed_ = true;
}

// A sticky folder (like /tmp) refuses to let the new page replace an old one that belongs to
// another user, even when that user lets us write the old page. Then the complete page is
// written into the old one, as a plain write of the page would. Returns 0 when done (the new
// file is gone), else `refusal` when this does not apply (the old page untouched), or the
// error that stopped the copy (the old page emptied, as any page written in place).
int PageFile::writeIntoOldPage(int refusal)
{
    struct stat folder {};
    if ((refusal != EPERM && refusal != EACCES) || ::fstat(folder_.get(), &folder) != 0 || !(folder.st_mode & S_ISVTX))
        return refusal;
    // The old page as it stands now: a regular file, never a link or a pipe put in its place.
    QV::Template::FileDescriptor old(::openat(folder_.get(), finalName_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat oldStat {};
    if (!old || ::fstat(old.get(), &oldStat) != 0 || !S_ISREG(oldStat.st_mode))
        return refusal;
    const QV::Template::FileDescriptor page(::openat(folder_.get(), temporary_.c_str(), O_RDONLY | O_CLOEXEC));
    if (!page)
        return errno;

    const StopSignalsHeld held; // not stopped half way: the old page gets the whole new one
    int error = ::ftruncate(old.get(), 0) == 0 ? copyAll(page.get(), old.get()) : errno;
    if (error == 0 && old.close() != 0)
        error = errno;
    if (error != 0) {
        if (old)
            (void)::ftruncate(old.get(), 0);
        return error;
    }
    ::unlinkat(folder_.get(), temporary_.c_str(), 0);
    forgetUnfinishedFile();
    temporary_.clear();
    return 0;
}

void PageFile::discard() noexcept
{
    if (!temporary_.empty()) {
        file_.reset();
        ::unlinkat(folder_.get(), temporary_.c_str(), 0);
        forgetUnfinishedFile();
        temporary_.clear();
        return;
    }
    // Written through: no partial page that looks real stays behind.
    struct stat opened {};
    if (file_ && ::fstat(file_.get(), &opened) == 0 && S_ISREG(opened.st_mode))
        (void)::ftruncate(file_.get(), 0);
    forgetUnfinishedFile();
    file_.reset();
    if (!created_.empty())
        ::unlink(created_.c_str());
    created_.clear();
}
