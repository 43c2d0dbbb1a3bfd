// The conversion driver of qvmx2html: finds the template, checks and opens the model, applies
// the options and writes the page, reporting every step through the run log. The order of the
// checks, the texts and the statuses are what the host application relies on.
//
// The page is written while the model is read, so that neither is ever held whole. The host
// still sees the checks in their old order: a model that cannot be read through is reported
// before anything that follows it (the options, the page path, the page itself), so the
// messages that come after the model wait until it has been read to the end.

#include "QVMX2HTML.h"

#include "DriverSettings.h"
#include "FileHelpers.h"
#include "Messages.h"
#include "PageFile.h"
#include "Payload.h"
#include "RunLog.h"
#include "StopSignals.h"
#include "StringHelpers.h"

#include "LoaderFile.h"
#include "OutputFile.h"
#include "Template.h"

#include <boost/filesystem.hpp>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#define QV_LOG(message) LogData((message), "src/cpp/QVMX2HTML", __LINE__, __DATE__, __TIME__)

using namespace qvmx2html;

namespace {

std::wstring wide(const std::string& bytes) { return encodeString(bytes, kCodePage); }
std::string narrow(const std::wstring& text) { return decodeString(text, kCodePage); }

// Paths go through the path library in their native byte form, so every byte reaches the
// file system as the user typed it.
using Path = boost::filesystem::path;

// "parent/stem.html"; a path without a directory part keeps its page in the working directory.
std::string pageBeside(const Path& path)
{
    std::string parent = path.parent_path().string();
    if (parent.empty())
        parent.push_back('.');
    return parent + "/" + path.stem().string() + ".html";
}

/// Reads the page template through LoaderFile and notes whether the main file itself could be
/// read (a missing include only adds nothing).
class TemplateLoader : public QV::Template::LoaderFile {
public:
    using QV::Template::LoaderFile::load;
    QV::Template::TextBuffer load(const char* name) override
    {
        std::optional<QV::Template::TextBuffer> text = readFile(name);
        if (loads_++ == 0)
            mainRead_ = text.has_value();
        return text ? std::move(*text) : QV::Template::makeTextBuffer({});
    }
    bool mainTemplateRead() const noexcept { return mainRead_; }

private:
    std::size_t loads_ = 0;
    bool mainRead_ = false;
};

/// One conversion, as its steps. Each step returns kSuccess to go on, or the status the run
/// ends with, its message already logged.
class ConversionRun {
public:
    ConversionRun(int argc, char* argv[]) : argc_(argc), argv_(argv) { openRunLog(); }
    ConversionRun(const ConversionRun&) = delete;
    ConversionRun& operator=(const ConversionRun&) = delete;
    /// The run log is closed on every way out; it stays on disk unless the run succeeded.
    ~ConversionRun() { LogFile.close(); }

    Status run()
    {
        Status status = findTemplate();
        if (status == kSuccess)
            status = openModel();
        if (status == kSuccess)
            status = applyOptions();
        if (status == kSuccess)
            status = writePage();
        if (status == kSuccess)
            succeed();
        return status;
    }

private:
    // Logs the message of `status` (and the failure's own text after it) and returns it.
    Status fail(Status status, const std::optional<std::string>& reason = std::nullopt)
    {
        QV_LOG(messageOf(status));
        if (reason)
            QV_LOG(*reason);
        return status;
    }

    // Messages whose place comes after the model's checks: they wait until the model has been
    // read through.
    void holdMessage(std::string message) { held_.push_back(std::move(message)); }

    // Reads whatever of the model the page has not read yet. A model that does not read
    // through ends the run with kReadFailed, as its checks come first; otherwise the held
    // messages are logged now.
    Status modelReadsThrough()
    {
        try {
            model_->readRest();
        } catch (...) {
            return fail(kReadFailed, exceptionText(std::current_exception()));
        }
        for (const std::string& message : held_)
            QV_LOG(message);
        held_.clear();
        return kSuccess;
    }

    // The template beside the program: there, named .html, and readable as a file.
    Status findTemplate()
    {
        const std::string programPath = argc_ > 0 && argv_[0] ? argv_[0] : ""; // as typed, not resolved
        QV_LOG(programPath);
        programDir_ = Path(programPath).remove_filename().string();
        QV_LOG(programDir_);
        if (programDir_.empty())
            programDir_.push_back('.');
        templatePath_ = programDir_ + "/" + narrow(sTemplateFileName);
        QV_LOG(templatePath_);

        if (!is_file_exist(wide(templatePath_)))
            return fail(kTemplateMissing);
        if (getFileExt(wide(templatePath_)) != L"html")
            return fail(kInvalidTemplate);
        // Present but not a file that can be read (a folder, a device, a read error): the page
        // would be empty.
        try {
            page_.load(templatePath_.c_str());
        } catch (...) {
            return fail(kInvalidTemplate);
        }
        if (!loader_.mainTemplateRead())
            return fail(kInvalidTemplate);
        return kSuccess;
    }

    // The model argument: present, there, not too large, a .qvmx, opened and not empty. Its
    // bytes are read later, while the page is written.
    Status openModel()
    {
        if (argc_ < 2 || argv_[1] == nullptr)
            return fail(kModelRequired);
        try {
            const std::string modelPath = argv_[1];
            QV_LOG(modelPath);
            if (!is_file_exist(wide(modelPath)))
                return fail(kModelMissing);
            if (boost::filesystem::file_size(Path(modelPath)) > kMaxModelSize)
                return fail(kModelTooLarge);
            if (getFileExt(wide(modelPath)) != L"qvmx")
                return fail(kNotQvmx);
            output_file = wide(pageBeside(Path(modelPath)));
            QV_LOG(msg::kModelPathPrefix + modelPath);

            model_ = std::make_unique<ModelFile>(modelPath);
            if (model_->size() == 0)
                return fail(kModelEmpty);
            payload_ = PayloadSettings::fromGlobals();
        } catch (...) {
            return fail(kReadFailed, exceptionText(std::current_exception()));
        }
        return kSuccess;
    }

    // Options and page path, in order; arguments compare with ASCII letters lower-cased.
    Status applyOptions()
    {
        for (int i = 2; i < argc_; ++i) {
            const std::string argument = argv_[i] ? argv_[i] : "";
            const std::string lowered = asciiLower(argument);
            if (lowered == "-log") {
                bLog = true;
                continue;
            }
            if (lowered == "-nofeatureedge") {
                bFeatureEdgeRequire = false;
                continue;
            }
            const Path page(argument);
            const Path parent = page.parent_path();
            boost::system::error_code error;
            const auto parentStatus = parent.empty()
                                          ? boost::filesystem::file_status(boost::filesystem::file_not_found)
                                          : boost::filesystem::status(parent, error);
            if (parentStatus.type() == boost::filesystem::status_error) {
                // The directory could not be examined (a permission error, a link loop): the
                // argument is unusable, like one whose directory is absent.
                holdMessage(msg::kInvalidArgument + lowered);
                holdMessage(error.message());
                continue;
            }
            if (!boost::filesystem::exists(parentStatus)) {
                holdMessage(msg::kInvalidArgument + lowered);
                continue;
            }
            if (getFileExt(wide(lowered)) != L"html") {
                const Status read = modelReadsThrough();
                return read != kSuccess ? read : fail(kBadPageFormat);
            }
            output_file = wide(parent.string() + "/" + page.stem().string() + ".html");
        }
        return kSuccess;
    }

    // Renders the template into the page file, the data block streamed from the model.
    Status writePage()
    {
        const std::string pagePath = narrow(output_file);
        holdMessage(msg::kPagePathPrefix + pagePath);
        try {
            std::string featureEdge;
            if (bFeatureEdgeRequire && !readTextFile(programDir_ + "/emscript.js", featureEdge))
                holdMessage(msg::kScriptMissing);
            page_.set("QVMX", [this](QV::Template::Output& output) { writeDataBlock(*model_, payload_, output); });
            page_.set("FEATUREEDGE", std::move(featureEdge));
            page_.set("ENCODING", encodingBlock(payload_));

            const std::unique_ptr<PageFile> file = PageFile::open(pagePath);
            if (!file) {
                const Status read = modelReadsThrough();
                return read != kSuccess ? read : fail(kNoWritePermission);
            }
            {
                QV::Template::OutputFile output(file->fd(), "Writing the page failed");
                page_.render(output);
                output.flush();
            }
            // A template without the data block has not read the model.
            if (const Status read = modelReadsThrough(); read != kSuccess)
                return read;
            file->commit();
            page_.clear();
        } catch (const ModelError& error) {
            return fail(kReadFailed, error.what());
        } catch (...) {
            const std::string text = exceptionText(std::current_exception());
            const Status read = modelReadsThrough();
            return read != kSuccess ? read : fail(kWriteFailed, text);
        }
        return kSuccess;
    }

    // Done: the run log goes unless it was asked for (this run's own log, never another's).
    void succeed()
    {
        QV_LOG(messageOf(kSuccess));
        LogFile.close();
        if (!bLog)
            LogFile.removeFile();
    }

    int argc_;
    char** argv_;
    std::string programDir_;
    std::string templatePath_;
    TemplateLoader loader_;
    QV::Template::Template page_{loader_};
    std::unique_ptr<ModelFile> model_;
    PayloadSettings payload_;
    std::vector<std::string> held_;
};

// A program started with standard input, output or error closed would hand their numbers to
// the first files it opens, and its messages would land in them.
void keepStandardStreamsApart()
{
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) == -1 && ::open("/dev/null", O_RDWR | O_CLOEXEC) < 0)
            return;
}

} // namespace

int qvmx2htmlMain(int argc, char* argv[])
{
    // A write to a closed pipe or past the file size limit then fails (EPIPE, EFBIG) where it
    // happens instead of ending the process: messages to a reader that went away are dropped,
    // and a page that cannot be written all ends the run with kWriteFailed.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    // A stop signal while the page is written removes the unfinished page before the program
    // ends with it.
    installStopSignalCleanup();
    keepStandardStreamsApart();

    ConversionRun run(argc, argv);
    return run.run();
}
