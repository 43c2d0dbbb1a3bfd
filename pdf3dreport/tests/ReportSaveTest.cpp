// Where the report goes and what a run that is stopped or raced leaves there: the report
// takes the output path's place whole, or not at all.
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ReportInputs.h"
#include "RowName.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using qv_testing::readFile;
using testsupport::kNoBlocks;
using testsupport::ReportInputs;

// Names in `folder` that start with a dot: a hidden file a run left behind.
std::vector<std::string> HiddenFiles(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().front() == '.')
            names.push_back(entry.path().filename().string());
    return names;
}

struct PlaceCase
{
    const char* what;
    // Lays out what stands at the output path; returns the file the report must end up in.
    std::function<fs::path(ReportInputs&, std::vector<std::string>&)> layOut;
    fs::perms perms; // of the report written
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.what; }

const std::vector<PlaceCase>& PlaceTable()
{
    const auto old = "%PDF-1.7 an earlier report\n";
    static const std::vector<PlaceCase> table = {
        {"a new file", [](auto& in, auto&) { return in.pdf; }, fs::perms::owner_read | fs::perms::owner_write |
                                                                    fs::perms::group_read | fs::perms::others_read},
        {"an earlier report, whose permissions stay",
         [old](auto& in, auto&) {
             qv_testing::writeFile(in.pdf, old);
             fs::permissions(in.pdf, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
             return in.pdf;
         },
         fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read},
        {"a link to an earlier report in another folder, which stays a link",
         [old](auto& in, auto&) {
             fs::create_directory(in.dir / "reports");
             qv_testing::writeFile(in.dir / "reports" / "kept.pdf", old);
             fs::permissions(in.dir / "reports" / "kept.pdf", fs::perms::owner_read | fs::perms::owner_write);
             fs::create_symlink("reports/kept.pdf", in.pdf);
             return in.dir / "reports" / "kept.pdf";
         },
         fs::perms::owner_read | fs::perms::owner_write},
        {"a name as long as a file name can be",
         [](auto& in, auto& args) {
             args[2] = in.dir / (std::string(251, 'r') + ".pdf");
             return fs::path(args[2]);
         },
         fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read},
    };
    return table;
}

class ReportPlace : public testing::TestWithParam<PlaceCase>
{};

TEST_P(ReportPlace, TheReportTakesThePlaceOfWhatStoodThere)
{
    const PlaceCase& c = GetParam();
    ReportInputs in(kNoBlocks);
    auto args = in.Args();
    const fs::path report = c.layOut(in, args);
    const bool link = fs::is_symlink(in.pdf);

    qv_testing::RunOptions options;
    options.env = testsupport::HostEnvironment();
    const auto result = qv_testing::run("/bin/sh", {"/bin/sh", "-c", "umask 022; exec \"$0\" \"$@\"", PDF3DREPORT_EXE,
                                                    args[0], args[1], args[2], args[3]},
                                        options);
    ASSERT_EQ(result.status, 1) << result.out;
    testsupport::Report written(report);
    EXPECT_TRUE(written.annotation.isDictionary());
    EXPECT_EQ(fs::status(report).permissions(), c.perms);
    EXPECT_EQ(fs::is_symlink(in.pdf), link);
    for (const fs::path& folder : {in.dir.path(), report.parent_path()})
        EXPECT_EQ(HiddenFiles(folder), std::vector<std::string>{}) << folder;
}

INSTANTIATE_TEST_SUITE_P(ReportSave, ReportPlace, testing::ValuesIn(PlaceTable()), qv_testing::RowName{});

struct ModelCase
{
    const char* what;
    std::uint64_t size;
    bool otherFileSystem; // the report on a tmpfs, the model not: the kernel cannot copy between them
};

void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.what; }

// A fresh folder under `parent`, removed with what it holds.
struct FolderElsewhere
{
    explicit FolderElsewhere(const fs::path& parent)
        : path(parent / ("pdf3dreport-test-" + std::to_string(::getpid())))
    {
        fs::remove_all(path);
        fs::create_directory(path);
    }
    ~FolderElsewhere() { fs::remove_all(path); }
    FolderElsewhere(const FolderElsewhere&) = delete;
    FolderElsewhere& operator=(const FolderElsewhere&) = delete;
    fs::path path;
};

class ModelData : public testing::TestWithParam<ModelCase>
{};

// The model's bytes go into the report as libharu asks for them, 4 KiB at a time, and are
// copied from the file in ranges: every byte lands once, in order.
TEST_P(ModelData, ReachesTheReportByteForByte)
{
    const ModelCase& c = GetParam();
    ReportInputs in(kNoBlocks);
    testsupport::WriteLargeModel(in.model, c.size);
    std::string model = readFile(in.model);
    unsigned state = 7;
    for (std::size_t i = 36; i < model.size(); ++i) {
        state = state * 1103515245u + 12345u;
        model[i] = static_cast<char>(state >> 16);
    }
    qv_testing::writeFile(in.model, model);
    std::optional<FolderElsewhere> elsewhere;
    auto args = in.Args();
    fs::path report = in.pdf;
    if (c.otherFileSystem) {
        if (!fs::is_directory("/dev/shm"))
            GTEST_SKIP() << "no tmpfs at /dev/shm";
        elsewhere.emplace("/dev/shm");
        report = elsewhere->path / "report.pdf";
        args[2] = report;
    }
    const auto result = in.Run(args);
    ASSERT_EQ(result.status, 1) << result.out;
    testsupport::Report written(report);
    auto data = written.annotation.getKey("/3DD").getStreamData(qpdf_dl_all);
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()) == model);
}

INSTANTIATE_TEST_SUITE_P(ReportSave, ModelData,
                         testing::Values(ModelCase{"header only", 36, false},
                                         ModelCase{"one block of libharu", 4096, false},
                                         ModelCase{"one byte past a block", 4097, false},
                                         ModelCase{"three MiB and a few bytes", (3 << 20) + 5, false},
                                         ModelCase{"three MiB and a few bytes into another file system",
                                                   (3 << 20) + 5, true}),
                         qv_testing::RowName{});

// Runs the program on `in` without waiting, with a model of `modelSize` bytes.
std::unique_ptr<qv_testing::StartedProgram> StartLarge(const ReportInputs& in, std::uint64_t modelSize,
                                                       const fs::path& output)
{
    testsupport::WriteLargeModel(in.model, modelSize);
    auto args = in.Args();
    args[2] = output;
    args.insert(args.begin(), PDF3DREPORT_EXE);
    qv_testing::RunOptions options;
    options.env = testsupport::HostEnvironment();
    return std::make_unique<qv_testing::StartedProgram>(PDF3DREPORT_EXE, args, options);
}

// Whether the program has ended, without reaping it.
bool Ended(const qv_testing::StartedProgram& program)
{
    siginfo_t info = {};
    return ::waitid(P_PID, static_cast<id_t>(program.pid()), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
           info.si_pid != 0;
}

class LargeWriteStopped : public testing::TestWithParam<int>
{};

// The signal comes while the report is being written: the unfinished file goes, the old
// report stays, the inputs stay, and the program ends with that signal.
TEST_P(LargeWriteStopped, BySignalLeavesTheEarlierReportAndTheInputs)
{
    const int signal = GetParam();
    // A larger model when the run was done before the test saw it writing.
    for (const std::uint64_t size : {std::uint64_t{512} << 20, std::uint64_t{2048} << 20}) {
        ReportInputs in(kNoBlocks);
        const std::string old = "%PDF-1.7 an earlier report\n";
        qv_testing::writeFile(in.pdf, old);
        const auto started = StartLarge(in, size, in.pdf);
        bool sent = false;
        while (!sent) {
            if (!HiddenFiles(in.dir.path()).empty())
                sent = ::kill(started->pid(), signal) == 0;
            else if (Ended(*started))
                break; // done before the write was seen
            else
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const auto result = started->finish();
        const int ended = result.signal;
        if (!sent)
            continue;
        EXPECT_EQ(ended, signal) << "status " << result.status << ": " << result.out;
        EXPECT_EQ(readFile(in.pdf), old);
        EXPECT_EQ(HiddenFiles(in.dir.path()), std::vector<std::string>{});
        for (const fs::path& input : {in.model, in.params, in.views})
            EXPECT_TRUE(fs::exists(input)) << input;
        return;
    }
    FAIL() << "every run was done before its write could be seen";
}

INSTANTIATE_TEST_SUITE_P(ReportSave, LargeWriteStopped, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

// Two runs writing the same path at once: each writes a whole report of its own, and the one
// that stays at the path is one of them whole (its page names the model its 3D stream holds).
TEST(LargeWriteRaced, TwoRunsOnOnePathLeaveOneWholeReport)
{
    qv_testing::ScratchDir shared;
    const fs::path output = shared / "report.pdf";
    ReportInputs first("First model\n0 0 0 0 0 0 0 0\nHelvetica\n10\n0\n");
    ReportInputs second("Second model\n0 0 0 0 0 0 0 0\nHelvetica\n10\n0\n");
    const std::uint64_t firstSize = std::uint64_t{256} << 20, secondSize = firstSize + (1 << 20);
    const auto a = StartLarge(first, firstSize, output);
    const auto b = StartLarge(second, secondSize, output);
    const auto resultA = a->finish();
    const auto resultB = b->finish();
    EXPECT_EQ(resultA.status, 1) << resultA.out;
    EXPECT_EQ(resultB.status, 1) << resultB.out;
    EXPECT_EQ(HiddenFiles(shared.path()), std::vector<std::string>{});

    const auto check = qv_testing::run("/usr/bin/qpdf", {"/usr/bin/qpdf", "--check", output});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    testsupport::Report report(output);
    const std::string content = report.content();
    const bool firstStayed = content.find("First model") != std::string::npos;
    EXPECT_NE(firstStayed, content.find("Second model") != std::string::npos);
    auto stream = report.annotation.getKey("/3DD");
    EXPECT_EQ(static_cast<std::uint64_t>(stream.getDict().getKey("/Length").getIntValue()),
              firstStayed ? firstSize : secondSize);
}

} // namespace
