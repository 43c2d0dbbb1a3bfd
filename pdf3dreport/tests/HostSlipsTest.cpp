// Small slips of the host and its machine that must not cost the report: float noise in a
// colour, a font size libharu refuses, a stale DISPLAY, a views file that ends early.
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include "ProgramRunner.h"
#include "ReportInputs.h"
#include "ScratchFiles.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReportInputs;

// Model name, eight numbers and font name; each case appends the font size, the block count and
// any blocks.
const std::string kHead = "Bracket\n0 0 0 0 0 0 0 0\nHelvetica\n";

// The page's content stream, decoded.
std::string PageContent(const fs::path& pdf)
{
    return testsupport::Report(pdf).content();
}

TEST(HostSlips, ColourComponentsJustOutsideTheRangeStillGiveTheLegend)
{
    // -0.0001 and 1.00001 are the host's float noise; nan is what "%f" makes of "nan".
    ReportInputs in(kHead + "10\n1\n3\n-0.0001 0 1.00001  1 nan 0  0.5 0.5 0.5\n4\nT1 T2 T3 T4\n1\nStress\n0\n");
    const auto result = in.Run();
    // Status 1, empty standard output and a PDF on disk are how each finished run looks in these
    // tests.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    ASSERT_TRUE(fs::exists(in.pdf));
    const std::string content = PageContent(in.pdf);
    for (const char* label : {"(T1) Tj", "(T4) Tj"})
        EXPECT_NE(content.find(label), std::string::npos) << label;
    // Every stroke colour that reached the page lies within [0, 1].
    std::istringstream lines(content);
    int colours = 0;
    for (std::string line; std::getline(lines, line);) {
        // Only lines ending in the PDF stroke-colour operator RG carry the three components that
        // are checked.
        if (line.size() < 3 || line.compare(line.size() - 3, 3, " RG") != 0)
            continue;
        std::istringstream numbers(line);
        for (int i = 0; i < 3; ++i) {
            // Starting at -1 makes a component that fails to read fail the range check too.
            double component = -1;
            numbers >> component;
            EXPECT_TRUE(component >= 0 && component <= 1) << line;
        }
        ++colours;
    }
    // At least 76 colour lines must be found, so the range check cannot pass on a page that has
    // none.
    EXPECT_GT(colours, 3 * 25) << "three rows of fill lines";
}

TEST(HostSlips, FontSizesLibharuRefusesBecomeTheNearestItTakes)
{
    struct Case
    {
        const char* written;
        const char* used;
    };
    // Sizes below 1 become 10, sizes above 600 become 600, and 9.99 is truncated to 9; the page's
    // Tf operator for font /F1 shows the size used.
    for (const Case& c : {Case{"0", "10"}, Case{"-3", "10"}, Case{"0.5", "10"}, Case{"601", "600"},
                          Case{"100000", "600"}, Case{"9.99", "9"}}) {
        ReportInputs in(kHead + c.written + "\n0\n");
        const auto result = in.Run();
        EXPECT_EQ(result.status, 1) << c.written;
        EXPECT_EQ(result.out, "") << c.written;
        ASSERT_TRUE(fs::exists(in.pdf)) << c.written;
        EXPECT_NE(PageContent(in.pdf).find(std::string("/F1 ") + c.used + " Tf"), std::string::npos) << c.written;
    }
}

// Runs the report program on the inputs' arguments inside their folder, with the environment
// testsupport::Environment builds from the extra entries.
qv_testing::RunResult RunIn(const ReportInputs& in, const std::vector<std::string>& extraEnv)
{
    std::vector<std::string> argv = {PDF3DREPORT_EXE};
    for (const auto& arg : in.Args())
        argv.push_back(arg);
    qv_testing::RunOptions options;
    options.cwd = in.dir.path();
    options.env = testsupport::Environment(extraEnv);
    return qv_testing::run(PDF3DREPORT_EXE, argv, options);
}

// Standard error without the statistics LeakSanitizer adds in the sanitized build when its
// suppression of the toolkit's platform objects (testing/SanitizerDefaults.cpp) was used.
std::string WithoutLeakSuppressionSummary(const std::string& err)
{
    // Matches a dashed line, blank lines, the Suppressions used heading and then, lazily,
    // everything up to the next dashed line, so the first closing dashes end the match.
    static const std::regex summary("-+\n+Suppressions used:\n[\\s\\S]*?\n-+\n\n?");
    return std::regex_replace(err, summary, "");
}

TEST(HostSlips, TheToolkitNeedsNoDisplayAndStaysQuiet)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> env;
    };
    // No X server listens on display 97 here; a closed ssh -X session leaves such a DISPLAY.
    ASSERT_FALSE(fs::exists("/tmp/.X11-unix/X97"));
    for (const Case& c : {Case{"neither a display nor a runtime folder", {}},
                          Case{"a DISPLAY with no server behind it", {"DISPLAY=:97"}},
                          Case{"a stale DISPLAY and an empty platform choice", {"DISPLAY=:97", "QT_QPA_PLATFORM="}}}) {
        ReportInputs in(kHead + "10\n0\n");
        const auto result = RunIn(in, c.env);
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_EQ(result.out, "") << c.what;
        EXPECT_EQ(WithoutLeakSuppressionSummary(result.err), "") << c.what;
        EXPECT_TRUE(fs::exists(in.pdf)) << c.what;
        // A finished run leaves only the PDF: the model and parameter files are gone.
        EXPECT_FALSE(fs::exists(in.model)) << c.what;
        EXPECT_FALSE(fs::exists(in.params)) << c.what;
    }
}

// Whatever the arguments, the toolkit makes its per-user runtime folder when XDG_RUNTIME_DIR
// is unset, or names a folder that is not there; the run puts nothing into it and touches
// nothing else, also when it cannot start.
TEST(HostSlips, TheToolkitsRuntimeFolderIsAllARunThatCannotStartMakes)
{
    ReportInputs in(kHead + "10\n0\n");
    const fs::path tmp = in.dir / "tmp";
    fs::create_directory(tmp);
    passwd account {};
    passwd* found = nullptr;
    char accountText[4096];
    // The effective user's account name, read with a 4096-byte buffer, gives the folder name
    // runtime-<name> that the first case expects under TMPDIR.
    ASSERT_EQ(getpwuid_r(geteuid(), &account, accountText, sizeof accountText, &found), 0);
    ASSERT_NE(found, nullptr);
    const std::string user = "runtime-" + std::string(account.pw_name);
    struct Case
    {
        const char* what;
        std::vector<std::string> env;
        fs::path made;
    };
    for (const Case& c : {Case{"XDG_RUNTIME_DIR unset", {"DISPLAY=:97", "TMPDIR=" + tmp.string()}, tmp / user},
                          Case{"XDG_RUNTIME_DIR naming no folder",
                               {"DISPLAY=:97", "XDG_RUNTIME_DIR=" + (tmp / "gone").string()}, tmp / "gone"}}) {
        std::vector<std::string> argv = {PDF3DREPORT_EXE};
        const auto args = in.Args();
        // Dropping the last argument keeps the run from starting, which here ends with status 0
        // and no output.
        argv.insert(argv.end(), args.begin(), args.end() - 1);
        qv_testing::RunOptions options;
        options.cwd = in.dir.path();
        options.env = testsupport::Environment(c.env);
        const auto result = qv_testing::run(PDF3DREPORT_EXE, argv, options);
        EXPECT_EQ(result.status, 0) << c.what;
        EXPECT_EQ(result.out, "") << c.what;
        EXPECT_EQ(WithoutLeakSuppressionSummary(result.err), "") << c.what;
        EXPECT_TRUE(fs::is_directory(c.made)) << c.what;
        EXPECT_TRUE(fs::is_empty(c.made)) << c.what;
        // The folder must be private to its owner: read, write and execute for the owner only.
        EXPECT_EQ(fs::status(c.made).permissions(), fs::perms::owner_all) << c.what;
        // Removing the folder that was made lets the next check show that nothing else was made
        // under tmp.
        fs::remove(c.made);
        EXPECT_TRUE(fs::is_empty(tmp)) << c.what;
        std::set<std::string> names;
        // The whole job folder must hold exactly the inputs and tmp, so the failed run neither
        // deleted an input nor left a file of its own.
        for (const auto& entry : fs::recursive_directory_iterator(in.dir.path()))
            names.insert(fs::relative(entry.path(), in.dir.path()).string());
        EXPECT_EQ(names, (std::set<std::string>{"model.u3d", "params.txt", "profile", "profile/_zqt_pdf_views_temp_.txt",
                                                "tmp"}))
            << c.what;
    }
}

TEST(HostSlips, APlatformTheCallerChoseIsKeptAndItsErrorsReachTheCaller)
{
    ReportInputs in(kHead + "10\n0\n");
    const auto result = RunIn(in, {"QT_QPA_PLATFORM=no-such-platform"});
    // A platform the caller named is not replaced: the run fails, names that platform in standard
    // error, writes no PDF and leaves the parameter file in place.
    EXPECT_NE(result.status, 1);
    EXPECT_NE(result.err.find("no-such-platform"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(in.pdf));
    EXPECT_TRUE(fs::exists(in.params));
}

TEST(HostSlips, AViewWhoseLabelsEndEarlyIsKeptAsTheDefaultView)
{
    struct Case
    {
        const char* what;
        std::string views;
        int labels;
    };
    // Each views file stops inside its one view's label data; the view itself, named Front, must
    // survive with as many labels as were complete.
    for (const Case& c : {Case{"label count missing", "1\nFront 0 0 0 0 0 -1 250 0", 0},
                          Case{"second field count missing", "1\nFront 0 0 0 0 0 -1 250 0 2\n7 1 2 3 4 5 6 Max\n", 1},
                          Case{"label count is no number", "1\nFront 0 0 0 0 0 -1 250 0 many\n", 0}}) {
        ReportInputs in(kHead + "10\n0\n", c.views);
        const auto result = in.Run();
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_EQ(result.out, "") << c.what;
        ASSERT_TRUE(fs::exists(in.pdf)) << c.what;
        testsupport::Report report(in.pdf);
        // The annotation's /3DD stream holds the views in /VA and the default view's name in /DV.
        auto stream = report.annotation.getKey("/3DD").getDict();
        auto views = stream.getKey("/VA");
        ASSERT_TRUE(views.isArray()) << c.what;
        ASSERT_EQ(views.getArrayNItems(), 1) << c.what;
        EXPECT_EQ(stream.getKey("/DV").getStringValue(), "Front") << c.what;
        auto labels = views.getArrayItem(0).getKey("/MA");
        // A view with no /MA array counts as having zero labels.
        EXPECT_EQ(labels.isArray() ? labels.getArrayNItems() : 0, c.labels) << c.what;
    }
}

} // namespace
