#pragma once

#include "FileHandle.h"

#include <memory>
#include <string>

/// The file the page is written to.
///
/// A page path that names nothing yet, a regular file, or a symbolic link to a regular file is
/// not written in place: the page goes to a new hidden file in the same folder
/// (".<page name>.<random>", or ".qvmx2html.<random>" when the page's name is too long to
/// carry) and takes the page's place only once it is complete, by a rename. A run that fails
/// before then leaves whatever stood at the page path untouched and removes the new file, and
/// so does a stop signal (see StopSignals.h). A link keeps pointing where it did; the file it
/// leads to is replaced. A replaced file keeps its permission bits. In a sticky folder (like
/// /tmp) an old page that belongs to another user cannot be replaced; when it is writable, the
/// complete page is written into it instead.
///
/// Anything else (a link to a device or to nothing, a device, a named pipe) is written through,
/// opened the way the page path always was: created or emptied at once, never waiting for the
/// reader of a pipe. When such a run fails or is stopped, a regular file it wrote into is cut
/// back to nothing, and removed when the run created it.
class PageFile {
public:
    /// Opens the page for writing. Returns nothing when the page path cannot be written to
    /// (a folder, a folder that is missing or refuses, a pipe without a reader, ...).
    static std::unique_ptr<PageFile> open(const std::string& path);

    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;
    /// Without commit: the run failed; see the class comment.
    ~PageFile();

    int fd() const noexcept { return file_.get(); }

    /// The page is complete: closes the file and puts it in place. Throws std::system_error
    /// ("Writing the page failed: <reason>") when either fails; the page is then discarded.
    void commit();

private:
    struct Key {}; // only open() makes pages
public:
    explicit PageFile(Key) {}

private:
    bool createBeside(const std::string& final);
    int writeIntoOldPage(int refusal);
    void discard() noexcept;

    QV::Template::FileDescriptor file_;
    QV::Template::FileDescriptor folder_; // the folder of the new file and of the page it becomes
    std::string temporary_; // the new file's name in folder_; empty when written through
    std::string finalName_; // the name it takes in folder_
    std::string created_;   // a regular file created by writing through (removed on failure)
    bool committed_ = false;
};
