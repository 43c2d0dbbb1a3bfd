// The conversion driver of qvmx2html: checks the template, the model and the options in a
// fixed order, encodes the model, renders the page and writes it, reporting every step
// through the run log. The order of the checks, the texts and the statuses are what the host
// application relies on.

#include "QVMX2HTML.h"

#include "DriverSettings.h"
#include "FileHelpers.h"
#include "Messages.h"
#include "PageRender.h"
#include "Payload.h"
#include "RunLog.h"
#include "StringHelpers.h"

#include <boost/filesystem.hpp>
#include <sys/stat.h>

#include <cstdio>
#include <exception>
#include <string>
#include <utility>

#define QV_LOG(message) LogData((message), "src/cpp/QVMX2HTML", __LINE__, __DATE__, __TIME__)

using namespace qvmx2html;

namespace {

std::wstring wide(const std::string& bytes) { return encodeString(bytes, kCodePage); }
std::string narrow(const std::wstring& text) { return decodeString(text, kCodePage); }

// Paths go through the path library in their native byte form, so every byte reaches the
// file system as the user typed it.
using Path = boost::filesystem::path;

/// Closes the run log when the run ends, whichever way it ends; the file stays on disk.
struct RunLogCloser {
    ~RunLogCloser() { LogFile.close(); }
};

// "parent/stem.html"; a path without a directory part keeps its page in the working directory.
std::string pageBeside(const Path& path)
{
    std::string parent = path.parent_path().string();
    if (parent.empty())
        parent.push_back('.');
    return parent + "/" + path.stem().string() + ".html";
}

// A failed write must not leave a truncated page behind. Only a regular file is removed: a
// page path that names a device or a link is left as it is.
void removePartialPage(const std::string& path)
{
    struct stat info{};
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        std::remove(path.c_str());
}

std::string exceptionText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

} // namespace

int qvmx2htmlMain(int argc, char* argv[])
{
    // 1. The run log.
    const std::string logPath = openRunLog();
    RunLogCloser closeLog;

    // 2. Where the program is: argv[0] as typed, not resolved.
    const std::string programPath = argc > 0 && argv[0] ? argv[0] : "";
    QV_LOG(programPath);
    std::string programDir = Path(programPath).remove_filename().string();
    QV_LOG(programDir);
    if (programDir.empty())
        programDir.push_back('.');
    const std::string templatePath = programDir + "/" + narrow(sTemplateFileName);
    QV_LOG(templatePath);

    // 3. The template beside the program.
    if (!is_file_exist(wide(templatePath))) {
        QV_LOG(msg::kTemplateMissing);
        return kTemplateMissing;
    }
    if (getFileExt(wide(templatePath)) != L"html") {
        QV_LOG(msg::kInvalidTemplate);
        return kInvalidTemplate;
    }

    // 4. The model argument.
    if (argc < 2 || argv[1] == nullptr) {
        QV_LOG(msg::kModelRequired);
        return kModelRequired;
    }

    // 5.-10. Check, read and encode the model.
    EncodedModel payload;
    try {
        const std::string modelPath = argv[1];
        QV_LOG(modelPath);
        if (!is_file_exist(wide(modelPath))) {
            QV_LOG(msg::kModelMissing);
            return kModelMissing;
        }
        if (boost::filesystem::file_size(Path(modelPath)) > kMaxModelSize) {
            QV_LOG(msg::kModelTooLarge);
            return kModelTooLarge;
        }
        if (getFileExt(wide(modelPath)) != L"qvmx") {
            QV_LOG(msg::kNotQvmx);
            return kNotQvmx;
        }
        output_file = wide(pageBeside(Path(modelPath)));
        QV_LOG(msg::kModelPathPrefix + modelPath);

        WholeFileReader model(modelPath);
        if (model.size() == 0) {
            QV_LOG(msg::kModelEmpty);
            return kModelEmpty;
        }
        payload = encodeModel(model.size(), [&model](unsigned char* into) { model.readInto(into); });
    } catch (...) {
        const std::string text = exceptionText(std::current_exception());
        QV_LOG(msg::kReadFailed);
        QV_LOG(text);
        return kReadFailed;
    }

    // 11. Options and page path, in order; arguments compare with ASCII letters lower-cased.
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i] ? argv[i] : "";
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
        const bool parentExists = boost::filesystem::exists(parentStatus);
        if (parentStatus.type() == boost::filesystem::status_error) {
            // The directory could not be examined (a permission error, a link loop): the
            // argument is unusable, like one whose directory is absent.
            QV_LOG(msg::kInvalidArgument + lowered);
            QV_LOG(error.message());
            continue;
        }
        if (!parentExists) {
            QV_LOG(msg::kInvalidArgument + lowered);
            continue;
        }
        if (getFileExt(wide(lowered)) != L"html") {
            QV_LOG(msg::kBadPageFormat);
            return kBadPageFormat;
        }
        output_file = wide(parent.string() + "/" + page.stem().string() + ".html");
    }

    // 12.-17. Build, render and write the page.
    try {
        const std::string pagePath = narrow(output_file);
        QV_LOG(msg::kPagePathPrefix + pagePath);

        std::string dataBlock = buildDataBlock(std::move(payload.chunks));

        std::string featureEdge;
        if (bFeatureEdgeRequire && !readTextFile(programDir + "/emscript.js", featureEdge))
            QV_LOG(msg::kScriptMissing);

        const std::string page =
            renderPage(templatePath, std::move(dataBlock), featureEdge, payload.encodingBlock);

        FileHandle file = openPageForWriting(pagePath);
        if (!file) {
            QV_LOG(msg::kNoWritePermission);
            return kNoWritePermission;
        }
        try {
            writeAndClose(std::move(file), page);
        } catch (...) {
            removePartialPage(pagePath);
            throw;
        }
    } catch (...) {
        const std::string text = exceptionText(std::current_exception());
        QV_LOG(msg::kWriteFailed);
        QV_LOG(text);
        return kWriteFailed;
    }

    // 18. Done: the run log goes unless it was asked for.
    QV_LOG(msg::kSuccess);
    LogFile.close();
    if (!bLog)
        std::remove(logPath.c_str());
    return kSuccess;
}
