#pragma once

// The built qvmx2html run as the host application runs it: statuses, the exact messages on
// standard output and in the run log (time stamps and line numbers aside), the page, and the
// fate of the run log. Each test works in its own scratch directory:
//   bin/   what the program finds beside itself (argv[0] points here): a small template
//          with the three keys, and emscript.js
//   logs/  the run log directory (QUORVIX_TEMP_PATH)
//   work/  models and pages

#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace qvmx2html_tests {

namespace fs = std::filesystem;
using namespace qv_testing;
using Messages = std::vector<std::string>;

inline const std::string kTemplate = "<p>{{ ENCODING }}</p>{{ QVMX }}<s>{{ FEATUREEDGE }}</s>\n";
inline const std::string kScript = "drawEdges();";
inline const std::string kDone = "Html file is created successfully";

// The page of the test template for a model whose one Base-122 chunk is `chunk`.
inline std::string pageOf(const std::string& chunk, const std::string& script = kScript)
{
    return "<p><script> var encoding = 1;</script></p><script> var data = [\"" + chunk + "\"];</script><s>" +
           script + "</s>\n";
}

// How far the process `pid` has read the file at `path` it holds open; nothing when it holds
// no such file (yet, or any more).
inline std::optional<std::uint64_t> readOffset(int pid, const fs::path& path)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    std::error_code error;
    const fs::path target = fs::canonical(path, error);
    for (const auto& entry : fs::directory_iterator(proc + "/fd", error)) {
        std::error_code gone;
        if (fs::read_symlink(entry.path(), gone) != target)
            continue;
        std::ifstream info(proc + "/fdinfo/" + entry.path().filename().string());
        for (std::string key; info >> key;) {
            std::uint64_t offset = 0;
            if (key == "pos:" && info >> offset)
                return offset;
        }
    }
    return std::nullopt;
}

// Stops the process `pid` (SIGSTOP) once it has read part, not all, of the file at `path`, so
// that the test can act while the run is in the middle of it; SIGCONT lets it go on. Returns
// how far it had read; nothing when it ended, or read the whole file, before it was caught.
inline std::optional<std::uint64_t> stopWhileReading(int pid, const fs::path& path)
{
    const std::uint64_t size = fs::file_size(path);
    for (int poll = 0; poll < 100000; ++poll) { // 10 s at most
        const std::optional<std::uint64_t> offset = readOffset(pid, path);
        if (!offset || *offset == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            continue;
        }
        int status = 0;
        if (::kill(pid, SIGSTOP) != 0 || ::waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status))
            return std::nullopt;
        const std::optional<std::uint64_t> stoppedAt = readOffset(pid, path);
        if (stoppedAt && *stoppedAt < size)
            return stoppedAt;
        ::kill(pid, SIGCONT);
        return std::nullopt;
    }
    return std::nullopt;
}

class Qvmx2htmlProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = scratch.path();
        bin = root / "bin";
        logs = root / "logs";
        work = root / "work";
        for (const auto& dir : {bin, logs, work})
            fs::create_directories(dir);
        writeFile(bin / "template_1_0.html", kTemplate);
        writeFile(bin / "emscript.js", kScript);
        writeFile(work / "model.qvmx", "abc"); // Base-122: 0XL0
        env = {"QUORVIX_TEMP_PATH=" + logs.string()};
    }
    std::string argv0() const { return (bin / "qvmx2html").string(); }
    std::string w(const std::string& name) const { return (work / name).string(); }

    // The first three messages of every run: program, its directory, the template path.
    Messages head() const { return {argv0(), bin.string(), bin.string() + "/template_1_0.html"}; }
    // head() and the model checks up to the page path.
    Messages upToPagePath(const std::string& model, const std::string& page) const
    {
        Messages m = head();
        m.insert(m.end(), {model, "QVMX File Path : " + model, "HTML File Path : " + page});
        return m;
    }

    RunResult convert(const std::vector<std::string>& args, const std::string& program = QV_PROGRAM,
                      std::optional<long> fileSizeLimit = std::nullopt)
    {
        std::vector<std::string> argv = {argv0()};
        argv.insert(argv.end(), args.begin(), args.end());
        return run(program, argv, {work, env, fileSizeLimit});
    }

    // A run of the built program on work/`model`, a gibibyte made here (a hole in the file,
    // read as zeros), with `more` arguments after it, whose model another program cuts short
    // once the run has read part of it: a run that fails part way through the model.
    RunResult convertCuttingTheModelShort(const std::string& model, const std::vector<std::string>& more = {})
    {
        writeFile(work / model, "");
        fs::resize_file(work / model, std::uintmax_t{1} << 30);
        std::vector<std::string> argv = {argv0(), w(model)};
        argv.insert(argv.end(), more.begin(), more.end());
        StartedProgram program(QV_PROGRAM, argv, {work, env, std::nullopt});
        const bool caught = stopWhileReading(program.pid(), work / model).has_value();
        EXPECT_TRUE(caught) << "the run was not caught reading its model";
        if (caught) {
            fs::resize_file(work / model, 0);
            ::kill(program.pid(), SIGCONT);
        }
        return program.finish();
    }

    // The names in a folder.
    static std::set<std::string> filesIn(const fs::path& dir)
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.insert(entry.path().filename().string());
        return names;
    }

    std::vector<fs::path> logFiles() const
    {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(logs))
            files.push_back(entry.path());
        return files;
    }

    // Standard output holds `expected` and nothing on standard error; the run log's presence as
    // given, and when present it holds the same messages.
    void expectReport(const RunResult& r, int status, const Messages& expected, bool logKept)
    {
        EXPECT_EQ(r.status, status);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(messages(r.out), std::optional<Messages>(expected)) << r.out;
        const auto files = logFiles();
        if (!logKept) {
            EXPECT_TRUE(files.empty()) << "the run log should be gone";
            return;
        }
        ASSERT_EQ(files.size(), 1u) << "one run log";
        EXPECT_TRUE(files[0].filename().string().starts_with("QuorvixWEB_"));
        EXPECT_EQ(messages(readFile(files[0]), true), std::optional<Messages>(expected));
    }

    ScratchDir scratch;
    fs::path root, bin, logs, work;
    std::vector<std::string> env;
};

} // namespace qvmx2html_tests
