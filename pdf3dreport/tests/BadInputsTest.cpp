// The report writer against bad inputs, each run as the host runs it: what it prints,
// its status, and which files are written, deleted or left where they were.
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::RunProgram;
using testsupport::WriteFile;

const std::string kParams =
    "Bracket\n0 0 0 0 0 0 0 0\nHelvetica\n10\n1\n2\n0 0 1 1 0 0\n3\n0 0.5 1\n1\nStress\n1\nFrame 5\n";
const std::string kViews = "1\nFront 0 0 0 0 0 -1 100 0 1\n8 1 0 0 0 0 0 0 Max\n";

// Bytes no host writes, the same on every run.
std::string Garbage(size_t size)
{
    std::string bytes(size, '\0');
    unsigned state = 12345;
    for (auto& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 16);
    }
    return bytes;
}

struct Inputs
{
    testsupport::ScratchDir dir;
    fs::path model = dir / "model.u3d";
    fs::path params = dir / "params.txt";
    fs::path pdf = dir / "report.pdf";
    fs::path profile = dir / "profile";
    fs::path views = profile / "_zqt_pdf_views_temp_.txt";
    std::vector<std::string> args() const { return {model, params, pdf, profile}; }
};

// What a run must leave behind.
enum class Pdf { Written, Absent };
enum class Inputs_ { Deleted, Kept };

struct Case
{
    const char* what;
    std::function<void(Inputs&, std::vector<std::string>&)> spoil;
    int status;
    std::string firstLine; // of standard output; empty when nothing is printed
    Pdf pdf;
    Inputs_ inputs;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

std::set<fs::path> Listing(const fs::path& root)
{
    std::set<fs::path> names;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        names.insert(fs::relative(entry.path(), root));
    return names;
}

void Replace(const fs::path& file, const std::string& bytes) { WriteFile(file, bytes); }

// An empty folder: one that remove(3) would take away.
void MakeFolder(const fs::path& path)
{
    fs::remove(path);
    fs::create_directory(path);
}

const std::vector<Case>& Table()
{
    const std::string fontError = "ERROR: error_no=102F, detail_no=0";
    const std::string modelError = "ERROR: error_no=1083, detail_no=0";
    static const std::vector<Case> table = {
        {"empty parameter file", [](Inputs& in, auto&) { Replace(in.params, ""); }, 1, fontError, Pdf::Absent,
         Inputs_::Deleted},
        {"truncated parameter file", [](Inputs& in, auto&) { Replace(in.params, kParams.substr(0, 12)); }, 1,
         fontError, Pdf::Absent, Inputs_::Deleted},
        {"binary garbage as parameter file", [](Inputs& in, auto&) { Replace(in.params, Garbage(4096)); }, 1,
         fontError, Pdf::Absent, Inputs_::Deleted},
        {"huge counts in the parameter file",
         [](Inputs& in, auto&) {
             Replace(in.params, "M\n0 0 0 0 0 0 0 0\nHelvetica\n10\n2000000000\n2000000000\n0 0 1\n2000000000\n");
         },
         1, "", Pdf::Written, Inputs_::Deleted},
        {"over-long lines and tokens in the parameter file",
         [](Inputs& in, auto&) {
             Replace(in.params, std::string(100000, 'n') + "\n0 0 0 0 0 0 0 0\nHelvetica\n10\n1\n1\n0 0 1\n2\n" +
                                    std::string(50000, '7') + " 1\n1\n" + std::string(70000, 'r') + "\n0\n");
         },
         1, "", Pdf::Written, Inputs_::Deleted},
        {"folder as parameter file", [](Inputs& in, auto&) { MakeFolder(in.params); }, 0, "", Pdf::Absent,
         Inputs_::Kept},
        {"missing model", [](Inputs& in, auto&) { fs::remove(in.model); }, 1, "ERROR: error_no=1017, detail_no=2",
         Pdf::Absent, Inputs_::Deleted},
        {"truncated model", [](Inputs& in, auto&) { Replace(in.model, ReadFile(in.model).substr(0, 600)); }, 1,
         modelError, Pdf::Absent, Inputs_::Deleted},
        {"model cut inside its header", [](Inputs& in, auto&) { Replace(in.model, ReadFile(in.model).substr(0, 20)); },
         1, modelError, Pdf::Absent, Inputs_::Deleted},
        {"binary garbage as model", [](Inputs& in, auto&) { Replace(in.model, Garbage(4096)); }, 1, modelError,
         Pdf::Absent, Inputs_::Deleted},
        {"folder as model", [](Inputs& in, auto&) { MakeFolder(in.model); }, 1, modelError, Pdf::Absent,
         Inputs_::Deleted},
        {"empty views file", [](Inputs& in, auto&) { Replace(in.views, ""); }, 1, "", Pdf::Written, Inputs_::Deleted},
        {"binary garbage as views file", [](Inputs& in, auto&) { Replace(in.views, Garbage(4096)); }, 1, "",
         Pdf::Written, Inputs_::Deleted},
        {"huge counts in the views file",
         [](Inputs& in, auto&) { Replace(in.views, "2000000000\nV 0 0 0 1 1 1 10 0 2000000000\n2000000000 a\n"); }, 1,
         "", Pdf::Written, Inputs_::Deleted},
        {"folder as views file", [](Inputs& in, auto&) { MakeFolder(in.views); }, 1, "", Pdf::Written,
         Inputs_::Deleted},
        {"no profile folder", [](Inputs& in, auto&) { fs::remove_all(in.profile); }, 1, "", Pdf::Written,
         Inputs_::Deleted},
        {"folder as output", [](Inputs& in, auto&) { MakeFolder(in.pdf); }, 1, "ERROR: error_no=1017, detail_no=21",
         Pdf::Absent, Inputs_::Deleted},
        {"full disk", [](Inputs&, auto& args) { args[2] = "/dev/full"; }, 1, "ERROR: error_no=1016, detail_no=1",
         Pdf::Absent, Inputs_::Deleted},
        {"output cut off by a file size limit",
         [](Inputs&, auto& args) {
             // 2 KiB at most; the shell passes the ignored signal on, so the write fails instead.
             args.insert(args.begin(), {"-c", "trap '' XFSZ; ulimit -f 4; exec \"$0\" \"$@\"", PDF3DREPORT_EXE});
         },
         1, "ERROR: error_no=1016", Pdf::Absent, Inputs_::Deleted},
    };
    return table;
}

class BadInput : public testing::TestWithParam<Case>
{};

TEST_P(BadInput, IsReportedAndLeavesOnlyWhatItShould)
{
    const Case& c = GetParam();
    Inputs in;
    fs::copy_file(fs::path(PDF3DREPORT_FIXTURES) / "box.u3d", in.model);
    WriteFile(in.params, kParams);
    fs::create_directory(in.profile);
    WriteFile(in.views, kViews);
    auto args = in.args();
    c.spoil(in, args);
    const bool folders[] = {fs::is_directory(in.model), fs::is_directory(in.params), fs::is_directory(in.views)};
    const auto before = Listing(in.dir.path());

    const bool viaShell = args.front() == "-c";
    const auto result = RunProgram(viaShell ? "/bin/sh" : PDF3DREPORT_EXE, args);

    EXPECT_EQ(result.status, c.status) << result.output;
    const std::string firstLine = result.output.substr(0, result.output.find('\n'));
    if (c.firstLine.empty())
        EXPECT_EQ(result.output, "");
    else
        EXPECT_EQ(firstLine.substr(0, c.firstLine.size()), c.firstLine) << result.output.substr(0, 300);

    // A folder the user had stays, whatever it stood in for.
    const fs::path inputs[] = {in.model, in.params, in.views};
    for (size_t i = 0; i < 3; ++i) {
        if (folders[i])
            EXPECT_TRUE(fs::is_directory(inputs[i])) << inputs[i];
        else if (c.inputs == Inputs_::Deleted)
            EXPECT_FALSE(fs::exists(inputs[i])) << inputs[i];
        else
            EXPECT_TRUE(fs::exists(inputs[i])) << inputs[i];
    }
    if (c.pdf == Pdf::Written)
        EXPECT_EQ(ReadFile(in.pdf).substr(0, 5), "%PDF-");
    else
        EXPECT_FALSE(fs::is_regular_file(in.pdf));

    // Nothing appears in the folder but the report.
    for (const auto& name : Listing(in.dir.path()))
        EXPECT_TRUE(before.count(name) || in.dir / name.string() == in.pdf) << "written: " << name;
}

INSTANTIATE_TEST_SUITE_P(ReportRun, BadInput, testing::ValuesIn(Table()), [](const auto& info) {
    std::string name;
    for (const char* c = info.param.what; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});

} // namespace
