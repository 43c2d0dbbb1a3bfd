#include "PageFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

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

// A new, empty file beside `final`: "<folder>/.<name>.<random>". Invalid when none can be
// created there. Permissions as for any new file (0666 less the umask).
QV::Template::FileDescriptor createBeside(const std::string& final, std::string& name)
{
    const auto slash = final.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : final.substr(0, slash);
    const std::string base = slash == std::string::npos ? final : final.substr(slash + 1);
    std::random_device entropy;
    std::mt19937_64 random((std::uint64_t{entropy()} << 32) ^ entropy() ^ static_cast<std::uint64_t>(::getpid()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
        name = folder + "/." + base + "." + suffix;
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return QV::Template::FileDescriptor(fd);
        if (errno != EEXIST)
            break;
    }
    name.clear();
    return QV::Template::FileDescriptor();
}

} // namespace

std::unique_ptr<PageFile> PageFile::open(const std::string& path)
{
    auto page = std::make_unique<PageFile>(Key{});
    page->pagePath_ = path;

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
    if (!final.empty()) {
        page->file_ = createBeside(final, page->temporary_);
        if (page->file_) {
            if (replacesFile)
                ::fchmod(page->file_.get(), mode & 0777);
            page->final_ = final;
            return page;
        }
    }

    // Written through (or no new file could be made beside the page: then in place).
    const bool existed = ::lstat(path.c_str(), &link) == 0 && ::access(path.c_str(), F_OK) == 0;
    page->file_.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!page->file_)
        return nullptr; // a pipe without a reader fails (ENXIO) instead of stopping the run
    const int flags = ::fcntl(page->file_.get(), F_GETFL);
    if (flags != -1)
        ::fcntl(page->file_.get(), F_SETFL, flags & ~O_NONBLOCK);
    struct stat opened {};
    if (!existed && ::fstat(page->file_.get(), &opened) == 0 && S_ISREG(opened.st_mode))
        page->created_ = resolved(path);
    return page;
}

PageFile::~PageFile()
{
    if (!committed_)
        discard();
}

void PageFile::commit()
{
    if (file_.close() != 0) {
        const int error = errno;
        discard();
        throw std::system_error(error, std::generic_category(), kWriteFailed);
    }
    if (!temporary_.empty() && ::rename(temporary_.c_str(), final_.c_str()) != 0) {
        const int error = errno;
        discard();
        throw std::system_error(error, std::generic_category(), kWriteFailed);
    }
    committed_ = true;
}

void PageFile::discard() noexcept
{
    if (!temporary_.empty()) {
        file_.reset();
        ::unlink(temporary_.c_str());
        temporary_.clear();
        return;
    }
    // Written through: no partial page that looks real stays behind.
    struct stat opened {};
    if (file_ && ::fstat(file_.get(), &opened) == 0 && S_ISREG(opened.st_mode))
        (void)::ftruncate(file_.get(), 0);
    file_.reset();
    if (!created_.empty())
        ::unlink(created_.c_str());
    created_.clear();
}
