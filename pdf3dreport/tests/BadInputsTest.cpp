// The report writer against bad inputs, each run as the host runs it: what it prints,
// its status, and which files are written, deleted or left where they were.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "ReportInputs.h"
#include "RowName.h"

namespace {

namespace fs = std::filesystem;
using qv_testing::readFile;
using testsupport::kParams;
using testsupport::ReportInputs;

// One view named Front: centre 0 0 0, camera-to-centre 0 0 -1, radius 100 and roll 0. It has one
// label row whose field count 8 is followed by the fields 1 0 0 0 0 0 0 Max.
const std::string kViews = "1\nFront 0 0 0 0 0 -1 100 0 1\n8 1 0 0 0 0 0 0 Max\n";

// Bytes no host writes, the same on every run.
std::string Garbage(size_t size)
{
    // A linear congruential generator with a fixed seed, so a failing case gets the same bytes on
    // a rerun. Each byte takes bits 16 to 23 of the state, and zero bytes can occur.
    std::string bytes(size, '\0');
    unsigned state = 12345;
    for (auto& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 16);
    }
    return bytes;
}

// What a run must leave behind. Absent: whatever stood at the output path stays as it was.
enum class Pdf { Written, Absent };
// Kept: each input exists after the run exactly when it existed before. Deleted: no input is left,
// except one that was a folder.
enum class Inputs { Deleted, Kept };

// One row of the table: how `spoil` damages the inputs or the argument list, then what the run
// must print, return and leave.
struct Case
{
    const char* what;
    // Runs after the inputs and arguments are made and before anything is recorded, so the
    // recorded state is the spoiled one.
    std::function<void(ReportInputs&, std::vector<std::string>&)> spoil;
    // Compared with the run's exit status: 0 or 1 as RunReport returns them.
    int status;
    std::string firstLine; // of standard output; empty when nothing is printed
    Pdf pdf;
    Inputs inputs;
    bool limitsAddressSpace = false; // not with a sanitizer, which reserves terabytes of it
};

// Gives each parameterised case its description in gtest's failure output.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

// Paths under root, relative to it and at every depth; comparing two listings shows any file the
// run added.
std::set<fs::path> Listing(const fs::path& root)
{
    std::set<fs::path> names;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        names.insert(fs::relative(entry.path(), root));
    return names;
}

void Replace(const fs::path& file, const std::string& bytes) { qv_testing::writeFile(file, bytes); }

// An empty folder: one that remove(3) would take away.
void MakeFolder(const fs::path& path)
{
    // Whatever stands at the path is removed first, so that the folder is made in its place.
    fs::remove(path);
    fs::create_directory(path);
}

// A named pipe no one writes to or reads from: opening it would wait forever.
void MakePipe(const fs::path& path)
{
    // mkfifo fails on an existing path, so the file goes first. A failed ASSERT here returns from
    // this helper only, while the test goes on marked as failed.
    fs::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
}

// The run started through a plain shell that runs `script` first; the shell leaves every
// signal as it found it.
void ThroughShell(std::vector<std::string>& args, const std::string& script)
{
    // sh -c takes the script, then $0 and the positional arguments. The script's own command runs
    // first, then exec replaces the shell with the writer and its original arguments. An example
    // is "ulimit -f 4; exec "$0" "$@"".
    args.insert(args.begin(), {"-c", script + "; exec \"$0\" \"$@\"", PDF3DREPORT_EXE});
}

// True in an AddressSanitizer build, whether the compiler reports it by the __SANITIZE_ADDRESS__
// macro or through __has_feature.
constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
    __has_feature(address_sanitizer);
#else
    false;
#endif

// What stands at a path: its type, and a regular file's bytes.
std::string State(const fs::path& path)
{
    // symlink_status describes a link as itself rather than its target. The numeric file_type is
    // enough to tell that a folder or pipe was left as it was.
    const auto status = fs::symlink_status(path);
    if (fs::is_regular_file(status))
        return "file: " + readFile(path);
    return "type " + std::to_string(static_cast<int>(status.type()));
}

// A function-local static, built on the first call and kept for the whole run.
const std::vector<Case>& Table()
{
    // Expected first lines of standard output, compared as whole lines against what the run prints
    // for a libharu error.
    const std::string fontError = "ERROR: error_no=102F, detail_no=0";
    const std::string modelError = "ERROR: error_no=1083, detail_no=0";
    const std::string notAFile = "ERROR: error_no=1017, detail_no=22"; // EINVAL: not a regular file
    // Status 0 always comes with the earlier report and the inputs left as they were; status 1
    // with a new report and the inputs deleted.
    static const std::vector<Case> table = {
        {"too few arguments", [](auto&, auto& args) { args.pop_back(); }, 0, "", Pdf::Absent, Inputs::Kept},
        {"missing parameter file", [](auto& in, auto&) { fs::remove(in.params); }, 0, "", Pdf::Absent, Inputs::Kept},
        {"empty parameter file", [](auto& in, auto&) { Replace(in.params, ""); }, 0, fontError, Pdf::Absent,
         Inputs::Kept},
        {"truncated parameter file", [](auto& in, auto&) { Replace(in.params, kParams.substr(0, 20)); }, 0,
         fontError, Pdf::Absent, Inputs::Kept},
        {"binary garbage as parameter file", [](auto& in, auto&) { Replace(in.params, Garbage(4096)); }, 0,
         fontError, Pdf::Absent, Inputs::Kept},
        {"huge counts in the parameter file",
         [](auto& in, auto&) {
             // Counts near the int maximum, followed by far too few entries. The case still
             // expects a written report and status 1.
             Replace(in.params, "M\n0 0 0 0 0 0 0 0\nHelvetica\n10\n2000000000\n2000000000\n0 0 1\n2000000000\n");
         },
         1, "", Pdf::Written, Inputs::Deleted},
        {"over-long lines and tokens in the parameter file",
         [](auto& in, auto&) {
             // Tokens of 50,000 to 100,000 bytes, far beyond the 1023 a field keeps; the run must
             // still succeed.
             Replace(in.params, std::string(100000, 'n') + "\n0 0 0 0 0 0 0 0\nHelvetica\n10\n1\n1\n0 0 1\n2\n" +
                                    std::string(50000, '7') + " 1\n1\n" + std::string(70000, 'r') + "\n0\n");
         },
         1, "", Pdf::Written, Inputs::Deleted},
        {"unknown font", [](auto& in, auto&) { Replace(in.params, "M\n0 0 0 0 0 0 0 0\nNo-Such-Font\n10\n0\n"); },
         0, fontError, Pdf::Absent, Inputs::Kept},
        {"folder as parameter file", [](auto& in, auto&) { MakeFolder(in.params); }, 0, "", Pdf::Absent,
         Inputs::Kept},
        {"named pipe as parameter file", [](auto& in, auto&) { MakePipe(in.params); }, 0, "", Pdf::Absent,
         Inputs::Kept},
        {"missing model", [](auto& in, auto&) { fs::remove(in.model); }, 0, "ERROR: error_no=1017, detail_no=2",
         Pdf::Absent, Inputs::Kept},
        {"truncated model", [](auto& in, auto&) { Replace(in.model, readFile(in.model).substr(0, 600)); }, 0,
         modelError, Pdf::Absent, Inputs::Kept},
        {"model cut inside its header", [](auto& in, auto&) { Replace(in.model, readFile(in.model).substr(0, 20)); },
         0, modelError, Pdf::Absent, Inputs::Kept},
        {"binary garbage as model", [](auto& in, auto&) { Replace(in.model, Garbage(4096)); }, 0, modelError,
         Pdf::Absent, Inputs::Kept},
        {"empty model", [](auto& in, auto&) { Replace(in.model, ""); }, 0, modelError, Pdf::Absent, Inputs::Kept},
        {"text file as model",
         [](auto& in, auto&) {
             // A readable text file from the examples folder, which is no U3D model.
             fs::copy_file(fs::path(PDF3DREPORT_EXAMPLES) / "LICENSE-u3d.txt", in.model,
                           fs::copy_options::overwrite_existing);
         },
         0, modelError, Pdf::Absent, Inputs::Kept},
        {"folder as model", [](auto& in, auto&) { MakeFolder(in.model); }, 0, modelError, Pdf::Absent,
         Inputs::Kept},
        {"named pipe as model", [](auto& in, auto&) { MakePipe(in.model); }, 0, modelError, Pdf::Absent,
         Inputs::Kept},
        {"model larger than the address space allows",
         [](auto& in, auto& args) {
             // 128 << 20 bytes is 128 MiB of model.
             testsupport::WriteLargeModel(in.model, std::uint64_t{128} << 20);
             // 160,000 KiB is about 156 MiB; the model plus the run's own 100 MiB exceeds it, yet
             // a written report is expected.
             ThroughShell(args, "ulimit -v 160000"); // KiB: the run needs about 100 MiB of its own
         },
         1, "", Pdf::Written, Inputs::Deleted, true},
        {"empty views file", [](auto& in, auto&) { Replace(in.views, ""); }, 1, "", Pdf::Written, Inputs::Deleted},
        {"binary garbage as views file", [](auto& in, auto&) { Replace(in.views, Garbage(4096)); }, 1, "",
         Pdf::Written, Inputs::Deleted},
        {"huge counts in the views file",
         [](auto& in, auto&) { Replace(in.views, "2000000000\nV 0 0 0 1 1 1 10 0 2000000000\n2000000000 a\n"); }, 1,
         "", Pdf::Written, Inputs::Deleted},
        {"folder as views file", [](auto& in, auto&) { MakeFolder(in.views); }, 1, "", Pdf::Written,
         Inputs::Deleted},
        {"named pipe as views file", [](auto& in, auto&) { MakePipe(in.views); }, 1, "", Pdf::Written,
         Inputs::Deleted},
        {"no profile folder", [](auto& in, auto&) { fs::remove_all(in.profile); }, 1, "", Pdf::Written,
         Inputs::Deleted},
        {"profile folder named like a toolkit option",
         [](auto& in, auto& args) {
             // The views file lives in the profile folder, so it moves along and the deletion
             // check must follow it.
             fs::rename(in.profile, in.dir / "-reverse");
             in.views = in.dir / "-reverse" / in.views.filename();
             // The profile is the last argument, given as the relative name "-reverse".
             args.back() = "-reverse";
             // The shell changes into the scratch folder, $0, before exec, so that the relative
             // profile name resolves.
             args.insert(args.begin(), {"-c", "cd \"$0\" && exec \"$@\"", in.dir.path().string(), PDF3DREPORT_EXE});
         },
         1, "", Pdf::Written, Inputs::Deleted},
        {"missing output folder", [](auto& in, auto& args) { args[2] = in.dir / "no-such-folder" / "report.pdf"; },
         0, "ERROR: error_no=1017, detail_no=2", Pdf::Absent, Inputs::Kept},
        {"folder as output", [](auto& in, auto&) { MakeFolder(in.pdf); }, 0, "ERROR: error_no=1017, detail_no=21",
         Pdf::Absent, Inputs::Kept},
        {"named pipe as output", [](auto& in, auto&) { MakePipe(in.pdf); }, 0, notAFile, Pdf::Absent, Inputs::Kept},
        {"device as output", [](auto&, auto& args) { args[2] = "/dev/full"; }, 0, notAFile, Pdf::Absent,
         Inputs::Kept},
        {"output cut off by a file size limit",
         [](auto&, auto& args) { ThroughShell(args, "ulimit -f 4"); }, // 512-byte blocks
         0, "ERROR: error_no=1016, detail_no=27", Pdf::Absent, Inputs::Kept},
    };
    return table;
}

// Runs once per row of Table().
class BadInput : public testing::TestWithParam<Case>
{};

TEST_P(BadInput, IsReportedAndLeavesOnlyWhatItShould)
{
    const Case& c = GetParam();
    if (c.limitsAddressSpace && kSanitized)
        GTEST_SKIP() << "a sanitizer cannot start under an address-space limit";
    // An earlier report stands at the output path, so a failing run can be checked to leave it as
    // it was.
    ReportInputs in(kParams, kViews);
    qv_testing::writeFile(in.pdf, "%PDF-1.7 an earlier report\n");
    auto args = in.Args();
    c.spoil(in, args);
    // Everything is recorded after spoiling: which inputs exist, which are folders, the output's
    // state and the folder listing.
    const fs::path inputs[] = {in.model, in.params, in.views};
    bool existed[3], folders[3];
    for (size_t i = 0; i < 3; ++i) {
        existed[i] = fs::exists(fs::symlink_status(inputs[i]));
        folders[i] = fs::is_directory(inputs[i]);
    }
    const std::string output = State(in.pdf);
    const auto before = Listing(in.dir.path());

    // Shell cases put -c first and run under /bin/sh, which then execs the writer.
    const bool viaShell = args.front() == "-c";
    const auto result = viaShell ? in.Run(args, "/bin/sh") : in.Run(args);

    EXPECT_EQ(result.status, c.status) << result.out;
    // With no newline, find returns npos and substr(0, npos) takes the whole output.
    const std::string firstLine = result.out.substr(0, result.out.find('\n'));
    if (c.firstLine.empty())
        EXPECT_EQ(result.out, "");
    else
        EXPECT_EQ(firstLine, c.firstLine) << result.out.substr(0, 300);

    // A folder the user had stays, whatever it stood in for; a kept input stays as it was.
    for (size_t i = 0; i < 3; ++i) {
        // The folder check comes before the Deleted check. A spoiled input that is a folder must
        // stay even when deletion is expected, as in the folder-as-views-file case; a named pipe
        // there is not a folder and must go.
        if (folders[i])
            EXPECT_TRUE(fs::is_directory(inputs[i])) << inputs[i];
        else if (c.inputs == Inputs::Deleted)
            EXPECT_FALSE(fs::exists(fs::symlink_status(inputs[i]))) << inputs[i];
        else
            EXPECT_EQ(fs::exists(fs::symlink_status(inputs[i])), existed[i]) << inputs[i];
    }
    // Nine bytes tell the two apart: the earlier report has a blank at the ninth byte, a new one a
    // newline.
    if (c.pdf == Pdf::Written)
        EXPECT_EQ(readFile(in.pdf).substr(0, 9), "%PDF-1.7\n");
    else
        EXPECT_EQ(State(in.pdf), output);

    // Nothing appears in the folder but the report: no unfinished file is left behind.
    for (const auto& name : Listing(in.dir.path()))
        EXPECT_TRUE(before.count(name) || in.dir / name.string() == in.pdf) << "written: " << name;
}

INSTANTIATE_TEST_SUITE_P(ReportRun, BadInput, testing::ValuesIn(Table()), qv_testing::RowName{});

} // namespace
