// The program tests of qvmx2html: see ProgramFixture.h for the scratch folders of each test.

#include "ProgramFixture.h"

#include "Base122Decoder.h"
#include "Payload.h"
#include "ReferencePayload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace qvmx2html_tests;

namespace {

// The default run writes the page beside the model with a .html name, ends with status 0 and
// removes its run log because -log is not given.
TEST_F(Qvmx2htmlProgram, WritesThePageBesideTheModelAndDropsTheLog)
{
    const RunResult r = convert({w("model.qvmx")});
    Messages expected = upToPagePath(w("model.qvmx"), w("model.html"));
    expected.push_back(kDone);
    expectReport(r, 0, expected, false);
    EXPECT_EQ(readFile(work / "model.html"), pageOf("0XL0"));
    EXPECT_FALSE(r.out.ends_with("\n")) << "the last message has no line feed";
}

// -log is matched in any letter case. The log folder is emptied before each run, so expectReport
// finds this run's log alone.
TEST_F(Qvmx2htmlProgram, LogOptionInAnyCaseKeepsTheLog)
{
    for (const char* option : {"-log", "-LOG", "-Log"}) {
        fs::remove_all(logs);
        fs::create_directories(logs);
        const RunResult r = convert({w("model.qvmx"), option});
        Messages expected = upToPagePath(w("model.qvmx"), w("model.html"));
        expected.push_back(kDone);
        expectReport(r, 0, expected, true);
    }
}

// With no option and the script present, the script is embedded. With -nofeatureedge in any case
// the script section is empty and no warning is logged, even when the script file is absent.
// Without the option and without the file, a warning is logged and the section stays empty. Each
// case ends with status 0.
TEST_F(Qvmx2htmlProgram, FeatureEdgeScriptIsEmbeddedUnlessLeftOut)
{
    const struct { const char* option; bool scriptThere; const char* embedded; bool warned; } cases[] = {
        {nullptr, true, "drawEdges();", false},
        {"-nofeatureedge", true, "", false},
        {"-NoFeatureEdge", false, "", false},
        {nullptr, false, "", true},
    };
    for (const auto& c : cases) {
        // The script is put back or removed before every case because an earlier case may have
        // changed it.
        if (c.scriptThere)
            writeFile(bin / "emscript.js", kScript);
        else
            fs::remove(bin / "emscript.js");
        std::vector<std::string> args = {w("model.qvmx")};
        if (c.option)
            args.push_back(c.option);
        const RunResult r = convert(args);
        Messages expected = upToPagePath(w("model.qvmx"), w("model.html"));
        if (c.warned)
            expected.push_back("emscript.js is missing. Generated html file may not work properly\n");
        expected.push_back(kDone);
        SCOPED_TRACE(c.option ? c.option : "(no option)");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(messages(r.out), std::optional<Messages>(expected));
        EXPECT_EQ(readFile(work / "model.html"), pageOf("0XL0", c.embedded));
    }
}

// A relative page path is taken from the working folder, and its extension is lowered in both the
// log and the file name. Of several page paths, the last one counts. A path whose folder is
// missing, or a bare file name, is logged lower-cased as an invalid argument, and the page falls
// back to beside the model. A system error is logged after it when there is one.
TEST_F(Qvmx2htmlProgram, PagePathArguments)
{
    fs::create_directories(work / "out");
    // The link points at itself, so resolving anything under loop/ fails.
    fs::create_directory_symlink("loop", work / "loop"); // examining loop/x fails with ELOOP
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> warnings; // logged after "QVMX File Path"
        std::string page;                  // page written, as logged
    } cases[] = {
        {{"out/Page.HTML"}, {}, "out/Page.html"},
        {{"out/a.html", "-log", "out/B.Html"}, {}, "out/B.html"},
        {{"missing/page.html"}, {"Invalid argument  missing/page.html"}, w("model.html")},
        {{"Missing/Page.HTML"}, {"Invalid argument  missing/page.html"}, w("model.html")},
        {{"page.html"}, {"Invalid argument  page.html"}, w("model.html")},
        {{"loop/x/page.html"}, {"Invalid argument  loop/x/page.html", "Too many levels of symbolic links"}, w("model.html")},
        {{"out/c.html", "nowhere/d.html"}, {"Invalid argument  nowhere/d.html"}, "out/c.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        // The out folder and the default page are reset so that the page count below sees this
        // case only.
        fs::remove_all(work / "out");
        fs::create_directories(work / "out");
        fs::remove(work / "model.html");
        std::vector<std::string> args = {w("model.qvmx")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = convert(args);

        Messages expected = head();
        expected.insert(expected.end(), {w("model.qvmx"), "QVMX File Path : " + w("model.qvmx")});
        expected.insert(expected.end(), c.warnings.begin(), c.warnings.end());
        expected.insert(expected.end(), {"HTML File Path : " + c.page, kDone});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(messages(r.out), std::optional<Messages>(expected));
        // Logged absolute paths are used as they are; relative ones lie under work.
        const fs::path written = c.page.starts_with("/") ? fs::path(c.page) : work / c.page;
        EXPECT_EQ(readFile(written), pageOf("0XL0"));
        // The existence check counts as 0 or 1. Adding each .html in out, exactly one page must
        // exist in total.
        std::size_t pages = fs::exists(work / "model.html");
        for (const auto& entry : fs::directory_iterator(work / "out"))
            pages += entry.path().extension() == ".html";
        EXPECT_EQ(pages, 1u) << "exactly one page";
    }
}

// A page path ending in .htm ends the run with 250, after the model's messages and before any HTML
// File Path. No page is written in either place.
TEST_F(Qvmx2htmlProgram, PagePathWithAnotherExtensionIsRefusedAfterEncoding)
{
    fs::create_directories(work / "out");
    const RunResult r = convert({w("model.qvmx"), "-log", "out/page.htm"});
    Messages expected = head();
    expected.insert(expected.end(), {w("model.qvmx"), "QVMX File Path : " + w("model.qvmx"),
                                     "Invalid output file format.\nOnly html file format is accepted\n"});
    expectReport(r, 250, expected, true);
    EXPECT_TRUE(fs::is_empty(work / "out"));
    EXPECT_FALSE(fs::exists(work / "model.html"));
}

// The model's extension is swapped whatever its case, so Model.QVMX gives Model.html. A model
// named without a folder gives "./model.html".
TEST_F(Qvmx2htmlProgram, ModelNamesDecideThePage)
{
    writeFile(work / "Model.QVMX", "abc");
    const RunResult upper = convert({w("Model.QVMX")});
    EXPECT_EQ(upper.status, 0);
    EXPECT_EQ(readFile(work / "Model.html"), pageOf("0XL0"));

    // Without a directory part the page stays in the working directory.
    const RunResult bare = convert({"model.qvmx"});
    Messages expected = head();
    expected.insert(expected.end(), {"model.qvmx", "QVMX File Path : model.qvmx", "HTML File Path : ./model.html", kDone});
    EXPECT_EQ(bare.status, 0);
    EXPECT_EQ(messages(bare.out), std::optional<Messages>(expected));
    EXPECT_TRUE(fs::exists(work / "model.html"));
}

// Bytes above 0x7F in folder and file names reach the file system unchanged. Only the extension's
// ASCII letters are lowered, so "HTML" becomes "html" while the rest of the name is kept.
TEST_F(Qvmx2htmlProgram, PathBytesAboveAsciiReachTheFileSystemUnchanged)
{
    const std::string dir = w("d\xC3\xA9\xFF");
    fs::create_directories(dir);
    writeFile(dir + "/m\x80\xE9.qvmx", "abc");
    fs::create_directories(dir + "/o\xF0");
    const RunResult r = convert({dir + "/m\x80\xE9.qvmx", "-log", dir + "/o\xF0/P\xC3\x9F.HTML"});
    Messages expected = upToPagePath(dir + "/m\x80\xE9.qvmx", dir + "/o\xF0/P\xC3\x9F.html");
    expected.push_back(kDone);
    expectReport(r, 0, expected, true);
    EXPECT_EQ(readFile(dir + "/o\xF0/P\xC3\x9F.html"), pageOf("0XL0"));
}

// Each failure: its status, its last message(s), the run log kept, and no page.
TEST_F(Qvmx2htmlProgram, FailureStatusesAndMessages)
{
    // Inputs for each failure: a folder named like a model, a folder at a page path, named pipes
    // as model and page, and a link to /dev/full, whose writes fail with no space left.
    fs::create_directories(work / "dir.qvmx");
    fs::create_directories(work / "taken.html");
    writeFile(work / "model.txt", "abc");
    writeFile(work / "empty.qvmx", "");
    fs::create_symlink("/dev/full", work / "full.html");
    ASSERT_EQ(mkfifo(w("pipe.qvmx").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(w("pipe.html").c_str(), 0600), 0);
    // The text of the file-size exception raised for the folder model, logged after the reading
    // error.
    const std::string fsText = "boost::filesystem::file_size: Operation not permitted: \"" + w("dir.qvmx") + "\"";

    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        Messages tail;
    } cases[] = {
        {"no model argument", {}, 254, {"QVMX file is required\n"}},
        {"model missing", {w("none.qvmx")}, 253, {w("none.qvmx"), "QVMX File is missing\n"}},
        {"not qvmx", {w("model.txt")}, 252, {w("model.txt"), "Only qvmx file is accepted as first argument\n"}},
        {"model is a directory", {w("dir.qvmx")}, 251, {w("dir.qvmx"), "Error in reading QVMX file\n", fsText}},
        {"model is a named pipe", {w("pipe.qvmx")}, 251,
         {w("pipe.qvmx"), "Error in reading QVMX file\n", "boost::filesystem::file_size: Operation not permitted: \"" + w("pipe.qvmx") + "\""}},
        {"empty model", {w("empty.qvmx")}, 245, {w("empty.qvmx"), "QVMX File Path : " + w("empty.qvmx"), "QVMX file is empty\n"}},
        {"page path is a directory", {w("model.qvmx"), w("taken.html")}, 249,
         {w("model.qvmx"), "QVMX File Path : " + w("model.qvmx"), "HTML File Path : " + w("taken.html"),
          "No write permission in the given file path.\n"}},
        {"page path is a pipe without a reader", {w("model.qvmx"), w("pipe.html")}, 249,
         {w("model.qvmx"), "QVMX File Path : " + w("model.qvmx"), "HTML File Path : " + w("pipe.html"),
          "No write permission in the given file path.\n"}},
        {"page write fails", {w("model.qvmx"), w("full.html")}, 248,
         {w("model.qvmx"), "QVMX File Path : " + w("model.qvmx"), "HTML File Path : " + w("full.html"),
          "Error in writing html file\n", "Writing the page failed: No space left on device"}},
    };
    // The statuses are small negative codes as the shell sees them, 256 − n. For example, 254 is
    // −2 and 248 is −8.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh log folder for each case, so that expectReport finds exactly one log.
        fs::remove_all(logs);
        fs::create_directories(logs);
        const RunResult r = convert(c.args);
        Messages expected = head();
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        expectReport(r, c.status, expected, true);
        EXPECT_FALSE(fs::exists(work / "model.html"));
        EXPECT_FALSE(fs::exists(work / "empty.html"));
    }
    // Failed runs leave the folder and the device link as they were.
    EXPECT_TRUE(fs::is_directory(work / "taken.html"));
    EXPECT_TRUE(fs::is_symlink(work / "full.html")) << "a device page path is left alone";
}

// Past the file size limit a write fails: the program ends with -8 and no partial page, not
// killed by SIGXFSZ. A page that stood there before stays as it was.
TEST_F(Qvmx2htmlProgram, FileSizeLimitEndsTheRunWithAWriteFailure)
{
    // 200000 random bytes give Base-122 text of about 8/7 × 200000 ≈ 229 kB, which is more than
    // the limit allows.
    std::mt19937 random(3);
    std::string model(200000, '\0');
    for (char& c : model)
        c = static_cast<char>(random());
    writeFile(work / "big.qvmx", model);
    // The link makes argv0() a real program, so the shell can exec "$0", and the program finds its
    // template beside the link.
    fs::create_symlink(QV_PROGRAM, bin / "qvmx2html"); // started as bin/qvmx2html by the shell
    // With sh -c, "$0" takes argv0() and "$@" takes the model path that follow the command text.
    const std::string limited = "ulimit -f 64 && exec \"$0\" \"$@\""; // 64 blocks: the page needs ~229 kB
    for (const bool pageThere : {false, true}) {
        SCOPED_TRACE(pageThere ? "a page stood there" : "no page before");
        fs::remove_all(logs);
        fs::create_directories(logs);
        if (pageThere)
            writeFile(work / "big.html", "the old page");
        // The limit set by the test's process runner, and by a shell as a user would.
        const RunResult r = pageThere ? run("/bin/sh", {"sh", "-c", limited, argv0(), w("big.qvmx")}, {work, env, std::nullopt})
                                      : convert({w("big.qvmx")}, QV_PROGRAM, 65536);
        Messages expected = upToPagePath(w("big.qvmx"), w("big.html"));
        expected.insert(expected.end(), {"Error in writing html file\n", "Writing the page failed: File too large"});
        // Either way, the write fails with "File too large" and status 248, instead of the process
        // being killed.
        expectReport(r, 248, expected, true);
        if (pageThere)
            EXPECT_EQ(readFile(work / "big.html"), "the old page");
        else
            EXPECT_FALSE(fs::exists(work / "big.html"));
        // With no page before, "big.qvmx" is listed twice and the set holds just the two models:
        // no temporary or partial file remains.
        EXPECT_EQ(filesIn(work), (std::set<std::string>{"big.qvmx", pageThere ? "big.html" : "big.qvmx", "model.qvmx"}))
            << "nothing else is left behind";
    }
}

// Another program cuts the model short while the run reads it (a model of a gibibyte, caught
// part way): the run ends with -5 and the read's error, the page that stood there stays, and
// nothing is left beside it.
TEST_F(Qvmx2htmlProgram, ModelCutShortWhileItIsReadEndsTheRunAndKeepsTheOldPage)
{
    writeFile(work / "big.html", "the old page");
    // The helper stops the run part way through reading the gibibyte model, cuts the file to zero
    // length and lets the run go on, so its next read finds the end of the file.
    const RunResult r = convertCuttingTheModelShort("big.qvmx");

    Messages expected = head();
    expected.insert(expected.end(), {w("big.qvmx"), "QVMX File Path : " + w("big.qvmx"), "Error in reading QVMX file\n",
                                     "Unexpected end of " + w("big.qvmx") + ": Input/output error"});
    expectReport(r, 251, expected, true);
    EXPECT_EQ(readFile(work / "big.html"), "the old page");
    // Besides the old page, only the two models remain; no temporary file is left beside the page.
    EXPECT_EQ(filesIn(work), (std::set<std::string>{"big.html", "big.qvmx", "model.qvmx"})) << "nothing beside the page";
}

// The template is checked before the arguments, so a missing template gives 247 (−9) even with no
// model argument.
TEST_F(Qvmx2htmlProgram, TemplateChecksComeFirst)
{
    // -9: no template beside the program, even with no model argument.
    fs::remove(bin / "template_1_0.html");
    const RunResult missing = convert({});
    Messages expected = head();
    expected.push_back("Template file is missing\n");
    expectReport(missing, 247, expected, true);

    // -10: a template name without the html extension (reachable only through the test drive).
    fs::remove_all(logs);
    fs::create_directories(logs);
    writeFile(bin / "template_1_0.htm", kTemplate);
    // The test drive takes its template name from this variable; env keeps it only for the second
    // run.
    env.push_back("QV_TEST_TEMPLATE_NAME=template_1_0.htm");
    const RunResult invalid = convert({w("model.qvmx")}, QV_TESTDRIVE);
    expected = {argv0(), bin.string(), bin.string() + "/template_1_0.htm", "Invalid Template File\n"};
    expectReport(invalid, 246, expected, true);
}

// The limit 3221225469 is 3 × 2^30 − 3. A .txt of exactly that size passes the size check and
// fails the extension check with 252, while one byte more fails the size check with 223, whatever
// the extension.
TEST_F(Qvmx2htmlProgram, SizeLimitIsThreeGibibytesLessThreeBytes)
{
    // Sparse files: the size check comes before the extension check and before any reading,
    // so a .txt of the largest accepted size gets as far as the extension check.
    const std::uintmax_t limit = 3221225469u;
    const struct { const char* name; std::uintmax_t size; int status; const char* message; } cases[] = {
        {"at_limit.txt", limit, 252, "Only qvmx file is accepted as first argument\n"},
        {"over_limit.txt", limit + 1, 223, "Unsupported QVMX file size (Max size supported is ~2.99GB)\n"},
        {"over_limit.qvmx", limit + 1, 223, "Unsupported QVMX file size (Max size supported is ~2.99GB)\n"},
        {"far_over.qvmx", 1ull << 40, 223, "Unsupported QVMX file size (Max size supported is ~2.99GB)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A sparse file of the case's size; it is removed right after the run, so the terabyte
        // case does not stay on disk.
        writeFile(work / c.name, "");
        fs::resize_file(work / c.name, c.size);
        const RunResult r = convert({w(c.name)});
        fs::remove(work / c.name);
        Messages expected = head();
        expected.insert(expected.end(), {w(c.name), c.message});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(messages(r.out), std::optional<Messages>(expected));
    }
}

// Run logs in `dir` whose messages are `expected`; removes them.
int takeMatchingLogs(const fs::path& dir, const Messages& expected)
{
    // Counts only files named QuorvixWEB_*.log whose messages, read as a run log, equal
    // `expected`. It removes them so that shared folders such as /tmp/Quorvix and / do not keep
    // them, and later counts see only new runs.
    int found = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("QuorvixWEB_") || !name.ends_with(".log"))
            continue;
        if (messages(readFile(entry.path()), true) == std::optional<Messages>(expected)) {
            fs::remove(entry.path());
            ++found;
        }
    }
    return found;
}

// Unset, the run log goes to /tmp/Quorvix. Empty, the root folder is used as it stands, where only
// root can write, and the run succeeds either way. Set to a folder that does not exist, the
// messages go to standard output only and the folder is not created.
TEST_F(Qvmx2htmlProgram, RunLogDirectoryFromTheEnvironment)
{
    Messages expected = upToPagePath(w("model.qvmx"), w("model.html"));
    expected.push_back(kDone);

    env = {}; // unset: /tmp/Quorvix, created when absent
    const RunResult unset = convert({w("model.qvmx"), "-log"});
    EXPECT_EQ(unset.status, 0);
    EXPECT_EQ(takeMatchingLogs("/tmp/Quorvix", expected), 1);

    // Empty: the root folder, taken as it is; root's run logs there, another user's has none
    // and goes on as well.
    env = {"QUORVIX_TEMP_PATH="};
    const RunResult empty = convert({w("model.qvmx"), "-log"});
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(messages(empty.out), std::optional<Messages>(expected));
    // The run's effective user decides whether a log can appear in /.
    EXPECT_EQ(takeMatchingLogs("/", expected), ::geteuid() == 0 ? 1 : 0);
    // Only as root with setpriv present, the run is repeated as nobody, who cannot write to /.
    if (::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) == 0) {
        fs::remove(work / "model.html");
        // Opens the work folder to every user, so that nobody can write the page there.
        fs::permissions(work, fs::perms::all);
        // argv0() must exist for setpriv to start it.
        fs::create_symlink(QV_PROGRAM, bin / "qvmx2html");
        const RunResult other = run("/usr/bin/setpriv", {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                                         argv0(), w("model.qvmx"), "-log"},
                                    {work, env, std::nullopt});
        EXPECT_EQ(other.status, 0) << other.out;
        EXPECT_EQ(messages(other.out), std::optional<Messages>(expected));
        EXPECT_EQ(takeMatchingLogs("/", expected), 0);
    }

    env = {"QUORVIX_TEMP_PATH=" + (root / "absent").string()}; // unusable: stdout only, run goes on
    const RunResult absent = convert({w("model.qvmx"), "-log"});
    EXPECT_EQ(absent.status, 0);
    EXPECT_EQ(messages(absent.out), std::optional<Messages>(expected));
    EXPECT_FALSE(fs::exists(root / "absent"));
}

// With an argv[0] that has no slash, the program's folder is logged as empty and the template is
// looked for as ./template_1_0.html, in the working folder, which is bin here.
TEST_F(Qvmx2htmlProgram, BareProgramNameLooksBesideTheWorkingDirectory)
{
    const RunResult r = run(QV_PROGRAM, {"qvmx2html", w("model.qvmx")}, {bin, env, std::nullopt});
    Messages expected = {"qvmx2html", "", "./template_1_0.html", w("model.qvmx"), "QVMX File Path : " + w("model.qvmx"),
                         "HTML File Path : " + w("model.html"), kDone};
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(messages(r.out), std::optional<Messages>(expected));
    EXPECT_EQ(readFile(work / "model.html"), pageOf("0XL0"));
}

// Each "<" that starts "</script", "<script" or "<!--" in the chunk becomes "\x3C", so the page
// keeps the text but the script element stays open only where the template put it.
TEST_F(Qvmx2htmlProgram, CraftedModelCannotEndTheScriptElement)
{
    // Bytes whose Base-122 text is "a</script><script>alert(1)</script><!--b": 7-bit groups.
    const std::string text = "a</script><script>alert(1)</script><!--b";
    // packGroups gives bytes whose Base-122 text is exactly `text`.
    const std::vector<unsigned char> packed = testing_base122::packGroups(text);
    const std::string model(packed.begin(), packed.end());
    writeFile(work / "evil.qvmx", model);
    const RunResult r = convert({w("evil.qvmx")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(readFile(work / "evil.html"),
              pageOf("a\\x3C/script>\\x3Cscript>alert(1)\\x3C/script>\\x3C!--b"));
}

// Base64 with three chunks: 5 bytes in chunks of ⌈5/3⌉ = 2 gives "Ma", "nM" and "a", which encode
// to "TWE=", "bk0=" and "YQ==".
TEST_F(Qvmx2htmlProgram, TestDriveWritesBase64InSeveralChunks)
{
    writeFile(work / "man.qvmx", "ManMa"); // 3 chunks of 5 bytes: 2, 2 and 1
    env.insert(env.end(), {"QV_TEST_E_FLAG=0", "QV_TEST_CHUNKS=3"});
    const RunResult r = convert({w("man.qvmx")}, QV_TESTDRIVE);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(readFile(work / "man.html"),
              "<p><script> var encoding = 0;</script></p><script> var data = [\"TWE=\",\"bk0=\",\"YQ==\"];</script><s>" +
                  kScript + "</s>\n");
}

// The build puts the template and the script beside the program, byte for byte as in the web
// source folder.
TEST(Qvmx2htmlLayout, WebFilesSitBesideTheBuiltProgram)
{
    const fs::path dir = fs::path(QV_PROGRAM).parent_path();
    for (const char* name : {"template_1_0.html", "emscript.js"})
        EXPECT_EQ(readFile(dir / name), readFile(fs::path(QV_WEB_SOURCE_DIR) / name)) << name;
}

// Installs only this component under a scratch prefix and runs the installed program. Both blocks
// in the page show that it found its template in the installed layout.
TEST(Qvmx2htmlLayout, InstalledProgramFindsItsTemplate)
{
    const ScratchDir scratch;
    const fs::path& root = scratch.path();
    const std::string command = "cmake --install \"" QV_BUILD_DIR "\" --component qvmx2html --prefix \"" +
                                root.string() + "\" > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const fs::path program = root / "bin" / "qvmx2html";
    ASSERT_TRUE(fs::exists(program));
    writeFile(root / "m.qvmx", "abc");
    const RunResult r = run(program.string(), {program.string(), (root / "m.qvmx").string()},
                            {root, std::vector<std::string>{"QUORVIX_TEMP_PATH=" + root.string()}, std::nullopt});
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string page = readFile(root / "m.html");
    EXPECT_NE(page.find("<script> var data = [\"0XL0\"];</script>"), std::string::npos);
    EXPECT_NE(page.find("<script> var encoding = 1;</script>"), std::string::npos);
}

} // namespace

namespace {

// Names beyond what the file system takes: a model that cannot be opened, a page that cannot
// be created, and a page folder too deep to examine, which is only logged and ignored.
TEST_F(Qvmx2htmlProgram, OverLongPathsAreRefusedOrIgnored)
{
    // A 5000-character model name cannot be opened and reads as a missing model (253). The same
    // length as a page name gives 249.
    const std::string longName(5000, 'n');
    const RunResult model = convert({w(longName + ".qvmx")});
    Messages expected = head();
    expected.insert(expected.end(), {w(longName + ".qvmx"), "QVMX File is missing\n"});
    expectReport(model, 253, expected, true);

    fs::remove_all(logs);
    fs::create_directories(logs);
    const RunResult page = convert({w("model.qvmx"), w(longName + ".html")});
    expected = upToPagePath(w("model.qvmx"), w(longName + ".html"));
    expected.push_back("No write permission in the given file path.\n");
    expectReport(page, 249, expected, true);

    // 3000 "/d" parts make a path of over 6000 bytes. Examining it fails with "File name too
    // long", which is logged only, and the page falls back to beside the model.
    std::string deep = work.string();
    for (int i = 0; i < 3000; ++i)
        deep += "/d";
    const RunResult ignored = convert({w("model.qvmx"), deep + "/page.html"});
    EXPECT_EQ(ignored.status, 0);
    EXPECT_NE(ignored.out.find("File name too long"), std::string::npos) << ignored.out;
    EXPECT_EQ(readFile(work / "model.html"), pageOf("0XL0"));
    // Nothing of the deep folder is created; only the model and its page are in work.
    for (const auto& entry : fs::directory_iterator(work))
        EXPECT_TRUE(entry.path().filename() == "model.qvmx" || entry.path().filename() == "model.html")
            << "written: " << entry.path();
}

} // namespace

namespace {

// A random model with runs of illegal Base-122 groups (zero bytes, now and then a double quote)
// across each of the given edges and at the end.
std::string modelWithRunsAcross(std::size_t size, const std::vector<std::size_t>& edges, std::mt19937_64& random)
{
    // Random bytes, then at each edge a run of 1 to 13 bytes that starts up to its own length
    // before the edge. For example, with the edge at 100 and length 5, the run starts at 95 to
    // 100. Edges past the size are skipped, and a run at the end is always added.
    std::string model(size, '\0');
    for (char& c : model)
        c = static_cast<char>(random());
    auto runAcross = [&](std::size_t at) {
        const std::size_t length = 1 + random() % 13;
        // When the edge is not past the run's length, the run starts at 0.
        const std::size_t start = at > length ? at - random() % (length + 1) : 0;
        for (std::size_t i = start; i < std::min(start + length, size); ++i)
            model[i] = random() % 5 == 0 ? '\x22' : '\0';
    };
    for (const std::size_t edge : edges)
        if (edge <= size)
            runAcross(edge);
    runAcross(size);
    return model;
}

// The page of the test template for `model` as the reference builds it.
std::string referencePage(const std::string& model, bool base64, std::int32_t chunks, const std::string& script = kScript)
{
    // The test template filled by the reference encoder, with 20 MiB as the chunk size.
    return "<p>" + reference::encodingBlock(base64) + "</p>" +
           reference::dataBlock(model, base64, {chunks, 20971520}) + "<s>" + script + "</s>\n";
}

class Qvmx2htmlPageBytes : public Qvmx2htmlProgram {
protected:
    // Each model with both encoders and 0, 1 and 3 chunks: the page is the reference's, byte
    // for byte. Base-122 in one chunk is the built program's own setting, and runs it; the
    // others need the test drive.
    void expectReferencePages(const std::vector<std::size_t>& sizes, const std::vector<std::size_t>& edges)
    {
        // Seeded with the first size, so each test draws the same models on every run.
        std::mt19937_64 random(sizes.front());
        for (const std::size_t size : sizes) {
            const std::string model = modelWithRunsAcross(size, edges, random);
            writeFile(work / "m.qvmx", model);
            for (const bool base64 : {false, true}) {
                for (const std::int32_t chunks : {0, 1, 3}) {
                    // env is rebuilt for every run, so one case's encoder and chunk settings never
                    // carry over to the next.
                    env = {"QUORVIX_TEMP_PATH=" + logs.string(), std::string("QV_TEST_E_FLAG=") + (base64 ? "0" : "1"),
                           "QV_TEST_CHUNKS=" + std::to_string(chunks)};
                    const bool programsOwn = !base64 && chunks == 1;
                    const RunResult r = convert({w("m.qvmx")}, programsOwn ? QV_PROGRAM : QV_TESTDRIVE);
                    ASSERT_EQ(r.status, 0) << r.out;
                    ASSERT_EQ(readFile(work / "m.html"), referencePage(model, base64, chunks))
                        << size << " bytes, " << (base64 ? "Base64" : "Base-122") << ", " << chunks << " chunks";
                }
            }
        }
    }
};

// Sizes on and around the model block the page is written in, and the 7-byte groups.
TEST_F(Qvmx2htmlPageBytes, PagesAroundTheBlockSizeAreTheReference)
{
    const std::size_t B = kModelBlock;
    // Sizes straddle kModelBlock and multiples of 7, with runs of illegal groups across each block
    // edge.
    expectReferencePages({1, 6, 7, 8, 13, 14, 15, 55, 56, 57, B - 7, B - 1, B, B + 1, B + 6, B + 7, 3 * B + 2},
                         {B, 2 * B, 3 * B});
}

// Sizes on and around the 20 MiB chunk (the chunk size of QV_TEST_CHUNKS=0). Large: under its
// own label, out of the quick suite.
TEST_F(Qvmx2htmlPageBytes, LargePagesAroundTheChunkSizeAreTheReference)
{
    // Edges at every model block up to 2C + 7, plus the two chunk edges, so runs fall across both
    // kinds of boundary.
    const std::size_t C = 20971520;
    std::vector<std::size_t> edges;
    for (std::size_t edge = kModelBlock; edge <= 2 * C + 7; edge += kModelBlock)
        edges.push_back(edge);
    edges.insert(edges.end(), {C, 2 * C});
    expectReferencePages({C - 1, C, C + 1, 2 * C + 7}, edges);
}

// Standard output piped into a reader that leaves after one byte: the messages it does not
// take are dropped, the conversion goes on and the status is what it would have been.
TEST_F(Qvmx2htmlProgram, ReaderLeavingEarlyDoesNotStopTheConversion)
{
    std::mt19937_64 random(1);
    // A 16 MiB model keeps the run going long after head has taken its one byte and left, so later
    // messages meet a pipe with no reader.
    const std::string model = modelWithRunsAcross(16u << 20, {}, random); // long enough to outlast the reader
    writeFile(work / "big.qvmx", model);
    fs::create_symlink(QV_PROGRAM, bin / "qvmx2html");
    // The program's own status is written to the file status, because the pipeline's status is
    // that of head.
    const RunResult r = run("/bin/sh",
                            {"sh", "-c", "{ \"$0\" \"$@\"; echo $? > status; } | head -c 1 > /dev/null", argv0(),
                             w("big.qvmx"), "-log"},
                            {work, env, std::nullopt});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(work / "status"), "0\n");
    EXPECT_EQ(readFile(work / "big.html"), referencePage(model, false, 1));
    Messages expected = upToPagePath(w("big.qvmx"), w("big.html"));
    expected.push_back(kDone);
    const auto files = logFiles();
    ASSERT_EQ(files.size(), 1u);
    // The log keeps every message, even those that standard output dropped.
    EXPECT_EQ(messages(readFile(files[0]), true), std::optional<Messages>(expected)) << "the run log has it all";
}

// A template that is there but cannot be read as a file ends the run with -10 before anything
// else, and no page is written.
TEST_F(Qvmx2htmlProgram, UnreadableTemplateIsInvalid)
{
    // The old page must survive every invalid-template run.
    writeFile(work / "model.html", "the old page");
    for (const char* kind : {"folder", "named pipe"}) {
        SCOPED_TRACE(kind);
        fs::remove(bin / "template_1_0.html");
        if (std::string(kind) == "folder")
            fs::create_directory(bin / "template_1_0.html");
        else
            ASSERT_EQ(mkfifo((bin / "template_1_0.html").c_str(), 0600), 0);
        // With and without a model argument: the template check comes first either way.
        for (const std::vector<std::string>& args : {std::vector<std::string>{w("model.qvmx")}, std::vector<std::string>{}}) {
            fs::remove_all(logs);
            fs::create_directories(logs);
            Messages expected = head();
            expected.push_back("Invalid Template File\n");
            expectReport(convert(args), 246, expected, true);
            EXPECT_EQ(readFile(work / "model.html"), "the old page");
        }
    }
}

// Where several things are wrong in one run, the host sees the first in the old order of the
// checks: the model is read through before the options, the page path and the page count.
TEST_F(Qvmx2htmlProgram, SeveralFaultsReportTheFirstInOrder)
{
    std::mt19937_64 random(2);
    writeFile(work / "big.qvmx", modelWithRunsAcross(3 * kModelBlock + 100, {}, random));
    fs::create_directories(work / "taken.html");
    fs::create_symlink("/dev/full", work / "full.html");
    const std::string readError = "Cannot read " + w("big.qvmx") + ": Input/output error";
    // The test drive's reads fail at this offset, part way into the third model block.
    const std::string failsAt = "QV_TEST_READ_FAILS_AT=" + std::to_string(2 * kModelBlock + 5);
    const Messages modelChecked = {w("big.qvmx"), "QVMX File Path : " + w("big.qvmx")};
    const struct {
        const char* what;
        std::vector<std::string> args;
        bool readFails;
        bool scriptThere;
        bool dataInTemplate;
        int status;
        Messages tail; // after the model's two messages
    } cases[] = {
        {"read fails part way", {}, true, true, true, 251, {"Error in reading QVMX file\n", readError}},
        {"read fails, bad page extension", {"missing/x.html", w("out.htm")}, true, true, true, 251,
         {"Error in reading QVMX file\n", readError}},
        {"read fails, page path a folder", {w("taken.html")}, true, true, true, 251, {"Error in reading QVMX file\n", readError}},
        {"read fails, page write fails", {w("full.html")}, true, true, true, 251, {"Error in reading QVMX file\n", readError}},
        {"read fails, template without the data", {}, true, true, false, 251, {"Error in reading QVMX file\n", readError}},
        {"missing folder, then bad page extension", {"missing/x.html", w("out.htm"), "-log"}, false, true, true, 250,
         {"Invalid argument  missing/x.html", "Invalid output file format.\nOnly html file format is accepted\n"}},
        {"script missing, page path a folder", {w("taken.html")}, false, false, true, 249,
         {"HTML File Path : " + w("taken.html"), "emscript.js is missing. Generated html file may not work properly\n",
          "No write permission in the given file path.\n"}},
        {"script missing, page write fails", {"missing/x.html", w("full.html")}, false, false, true, 248,
         {"Invalid argument  missing/x.html", "HTML File Path : " + w("full.html"),
          "emscript.js is missing. Generated html file may not work properly\n", "Error in writing html file\n",
          "Writing the page failed: No space left on device"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(logs);
        fs::create_directories(logs);
        // The last read-failure case uses a template without the data key.
        writeFile(bin / "template_1_0.html", c.dataInTemplate ? kTemplate : "<p>{{ ENCODING }}</p>");
        if (c.scriptThere)
            writeFile(bin / "emscript.js", kScript);
        else
            fs::remove(bin / "emscript.js");
        env = {"QUORVIX_TEMP_PATH=" + logs.string()};
        if (c.readFails)
            env.push_back(failsAt);
        std::vector<std::string> args = {w("big.qvmx")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Messages expected = head();
        expected.insert(expected.end(), modelChecked.begin(), modelChecked.end());
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        // The test drive runs every case, since it alone honours QV_TEST_READ_FAILS_AT.
        expectReport(convert(args, QV_TESTDRIVE), c.status, expected, true);
        EXPECT_FALSE(fs::exists(work / "big.html"));
    }
}

// What a failed run does to a page that already stood at the page path: nothing, until the new
// page is complete. A successful run replaces it (a link keeps pointing at the same name, whose
// file is replaced) and keeps its permission bits.
TEST_F(Qvmx2htmlProgram, ExistingPageStaysUntilTheNewOneIsComplete)
{
    std::mt19937_64 random(4);
    writeFile(work / "big.qvmx", modelWithRunsAcross(2 * kModelBlock + 9, {}, random));
    writeFile(work / "empty.qvmx", "");
    fs::create_directories(work / "out");
    const std::string old = "the old page";
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> env;
        int status;
    } failures[] = {
        {"model read fails part way", {w("big.qvmx")}, {"QV_TEST_READ_FAILS_AT=300000"}, 251},
        {"empty model", {w("empty.qvmx")}, {}, 245},
        {"bad page extension", {w("big.qvmx"), "out/big.htm"}, {}, 250},
        {"template cannot be read", {w("big.qvmx")}, {"QV_TEST_TEMPLATE_NAME=folder.html"}, 246},
    };
    // A folder used as the template in the last failure case.
    fs::create_directory(bin / "folder.html");
    for (const auto& f : failures) {
        SCOPED_TRACE(f.what);
        writeFile(work / "big.html", old);
        writeFile(work / "empty.html", old);
        env = {"QUORVIX_TEMP_PATH=" + logs.string()};
        env.insert(env.end(), f.env.begin(), f.env.end());
        EXPECT_EQ(convert(f.args, QV_TESTDRIVE).status, f.status);
        EXPECT_EQ(readFile(work / "big.html"), old);
        EXPECT_EQ(readFile(work / "empty.html"), old);
        // No temporary file is left in work after any failure.
        EXPECT_EQ(filesIn(work), (std::set<std::string>{"big.qvmx", "big.html", "empty.qvmx", "empty.html", "model.qvmx", "out"}));
    }

    // Success: the regular file is replaced, keeping its mode; a link stays a link.
    env = {"QUORVIX_TEMP_PATH=" + logs.string()};
    writeFile(work / "model.html", old);
    // Mode 0640 is set before the run and must survive the page's replacement.
    fs::permissions(work / "model.html", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    writeFile(work / "out" / "target.html", old);
    // A relative link in out; writing through it replaces target.html while the link stays a link.
    fs::create_symlink("target.html", work / "out" / "link.html");
    EXPECT_EQ(convert({w("model.qvmx")}).status, 0);
    EXPECT_EQ(convert({w("model.qvmx"), "out/link.html"}).status, 0);
    EXPECT_EQ(readFile(work / "model.html"), pageOf("0XL0"));
    EXPECT_EQ(fs::status(work / "model.html").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(fs::is_symlink(work / "out" / "link.html"));
    EXPECT_EQ(readFile(work / "out" / "target.html"), pageOf("0XL0"));
    EXPECT_EQ(filesIn(work / "out"), (std::set<std::string>{"link.html", "target.html"}));
}

} // namespace
