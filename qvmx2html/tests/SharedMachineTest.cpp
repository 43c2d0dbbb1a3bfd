// qvmx2html on a machine that several users and several runs share: run logs that nobody can
// hijack and no run loses, pages kept whatever their name, pages in sticky folders, and runs
// stopped by a signal while they write. Every run here is the built program itself, started
// as its host starts it.

#include "ProgramFixture.h"

#include "RowName.h"
#include "ScopedEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <ctime>
#include <csignal>
#include <filesystem>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace qvmx2html_tests;

namespace {

// The run log's name for the time stamp `stamp`, taken the `n`th time in its folder.
std::string logName(const std::string& stamp, int n)
{
    std::string name = "QuorvixWEB_" + stamp;
    if (n > 1)
        name.append("_").append(std::to_string(n));
    return name.append(".log");
}

// The time stamps of the next `count` seconds from now, as the program writes them: local
// time in the zone of a program started without TZ.
std::vector<std::string> nextStamps(int count)
{
    ScopedEnv noZone("TZ", std::nullopt);
    ::tzset();
    std::vector<std::string> stamps;
    const std::time_t now = std::time(nullptr);
    for (int i = 0; i < count; ++i) {
        const std::time_t t = now + i;
        std::tm local {};
        ::localtime_r(&t, &local);
        char text[32];
        std::strftime(text, sizeof text, "%Y_%m_%d_%H_%M_%S", &local);
        stamps.emplace_back(text);
    }
    return stamps;
}

// Runs as another user need root and setpriv; other runs skip those tests.
bool canRunAsNobody()
{
    return ::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) == 0;
}

std::vector<std::string> asNobody(const std::vector<std::string>& argv)
{
    std::vector<std::string> command = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

mode_t modeOf(const fs::path& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

uid_t ownerOf(const fs::path& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
}

class Qvmx2htmlSharedMachine : public Qvmx2htmlProgram {
protected:
    void SetUp() override
    {
        Qvmx2htmlProgram::SetUp();
        fs::create_symlink(QV_PROGRAM, bin / "qvmx2html"); // the built program, which setpriv finds by argv[0]
    }

    // The messages of a run of `model` (in work/) up to its end: `done` or the missing model.
    Messages runMessages(const std::string& model, bool modelThere) const
    {
        if (!modelThere) {
            Messages m = head();
            m.insert(m.end(), {w(model), "QVMX File is missing\n"});
            return m;
        }
        const std::string page = w(fs::path(model).stem().string() + ".html");
        Messages m = upToPagePath(w(model), page);
        m.push_back(kDone);
        return m;
    }
};

// Whatever holds a run log's name already is left alone, and the run takes the next free name:
// a link to another file is not followed, a named pipe is not waited on, a link to nothing does
// not create its target, another run's log keeps its text. A run removes only its own log.
// The names are taken for every second the runs may start in, so the built program meets them
// with its own clock.
TEST_F(Qvmx2htmlSharedMachine, RunLogNamesTakenAlreadyAreLeftAlone)
{
    writeFile(work / "victim", "not for the log");
    const std::vector<std::string> stamps = nextStamps(10);
    std::set<std::string> taken;
    for (const std::string& stamp : stamps) {
        fs::create_symlink(work / "victim", logs / logName(stamp, 1));
        ASSERT_EQ(::mkfifo((logs / logName(stamp, 2)).c_str(), 0644), 0);
        fs::create_symlink(work / "created-through-a-link", logs / logName(stamp, 3));
        writeFile(logs / logName(stamp, 4), "another run's log");
        for (int n = 1; n <= 4; ++n)
            taken.insert(logName(stamp, n));
    }
    const RunResult kept = run(QV_PROGRAM, {argv0(), w("model.qvmx"), "-log"}, {work, env, std::nullopt});
    const RunResult removed = run(QV_PROGRAM, {argv0(), w("model.qvmx")}, {work, env, std::nullopt});
    EXPECT_EQ(kept.status, 0);
    EXPECT_EQ(removed.status, 0);

    std::set<std::string> left = filesIn(logs);
    for (const std::string& name : taken) {
        EXPECT_TRUE(left.count(name)) << name;
        left.erase(name);
    }
    ASSERT_EQ(left.size(), 1u) << "the kept run's log, the other run's own removed";
    const std::string log = *left.begin();
    EXPECT_TRUE(std::any_of(stamps.begin(), stamps.end(), [&](const std::string& stamp) { return log == logName(stamp, 5); }))
        << log;
    EXPECT_EQ(messages(readFile(logs / log), true), std::optional<Messages>(runMessages("model.qvmx", true)));

    EXPECT_EQ(readFile(work / "victim"), "not for the log");
    EXPECT_FALSE(fs::exists(work / "created-through-a-link"));
    for (const std::string& stamp : stamps) {
        EXPECT_TRUE(fs::is_symlink(logs / logName(stamp, 1)));
        EXPECT_TRUE(fs::is_fifo(logs / logName(stamp, 2)));
        EXPECT_EQ(readFile(logs / logName(stamp, 4)), "another run's log");
    }
}

struct TogetherRow {
    const char* what;
    int runs;
    int failing;  // index of the run whose model is missing, or -1
    bool keepLog; // -log on every run
};
void PrintTo(const TogetherRow& row, std::ostream* os) { *os << row.what; }

class Qvmx2htmlRunsTogether : public Qvmx2htmlSharedMachine, public ::testing::WithParamInterface<TogetherRow> {};

// Runs of the built program started together at the start of a second, so that their run logs
// take one time stamp: every run that should leave a log leaves its own, whole, whatever the
// others do.
TEST_P(Qvmx2htmlRunsTogether, EachRunKeepsItsOwnLog)
{
    const TogetherRow& row = GetParam();
    std::vector<std::vector<std::string>> argvs;
    std::multiset<Messages> expectedLogs;
    for (int i = 0; i < row.runs; ++i) {
        const std::string model = std::string("m").append(std::to_string(i)).append(".qvmx");
        const bool there = i != row.failing;
        if (there)
            writeFile(work / model, "abc" + std::to_string(i));
        if (!there || row.keepLog)
            expectedLogs.insert(runMessages(model, there));
        argvs.push_back({argv0(), w(model)});
        if (row.keepLog)
            argvs.back().push_back("-log");
    }
    const auto now = std::chrono::system_clock::now();
    std::this_thread::sleep_until(std::chrono::ceil<std::chrono::seconds>(now) + std::chrono::milliseconds(10));
    std::vector<std::unique_ptr<StartedProgram>> started;
    for (const auto& argv : argvs)
        started.push_back(std::make_unique<StartedProgram>(QV_PROGRAM, argv, RunOptions{work, env, std::nullopt}));
    for (int i = 0; i < row.runs; ++i) {
        const RunResult r = started[static_cast<std::size_t>(i)]->finish();
        EXPECT_EQ(r.status, i == row.failing ? 253 : 0) << r.out;
    }
    std::multiset<Messages> logsLeft;
    for (const fs::path& log : logFiles())
        logsLeft.insert(messages(readFile(log), true).value_or(Messages{"(not a run log)"}));
    EXPECT_EQ(logsLeft, expectedLogs);
}

const TogetherRow kTogetherRows[] = {
    {"one fails while the others succeed", 8, 3, false},
    {"every run keeps its log", 8, -1, true},
    {"one fails while the others keep theirs", 6, 0, true},
};
INSTANTIATE_TEST_SUITE_P(SharedMachine, Qvmx2htmlRunsTogether, ::testing::ValuesIn(kTogetherRows), RowName{});

// The built program started in a mount namespace of its own whose /tmp is `tmp`, a folder of
// the test, from the working folder `cwd`: the run meets the real path /tmp/Quorvix, and the
// machine's own /tmp stays out of the test. `tmpState` "read-only" mounts it read-only. When
// the built program itself lives under the machine's /tmp (a checkout there), its folder is
// mounted again at its own path inside the new /tmp, reached through a descriptor of the old
// one. The shell only mounts and starts the program: no trap, the environment as given.
// Needs root.
RunResult runWithTmp(const fs::path& tmp, const fs::path& cwd, const std::string& tmpState,
                     const std::vector<std::string>& argv, const std::vector<std::string>& env)
{
    const fs::path programFolder = fs::canonical(QV_PROGRAM).parent_path();
    const fs::path underTmp = programFolder.lexically_relative("/tmp");
    const std::string keep = !underTmp.empty() && *underTmp.begin() != ".." ? underTmp.string() : "";
    std::vector<std::string> command = {
        "unshare", "--mount", "--propagation", "private", "sh", "-c",
        "cd \"$1\" && exec 3</tmp && mount --bind \"$2\" /tmp"
        " && if [ -n \"$4\" ]; then mkdir -p \"/tmp/$4\" && mount --no-canonicalize --bind \"/proc/self/fd/3/$4\" \"/tmp/$4\"; fi"
        " && exec 3<&- && if [ \"$3\" = read-only ]; then mount -o remount,bind,ro /tmp; fi"
        " && shift 4 && exec \"$@\"",
        "sh", cwd.string(), tmp.string(), tmpState, keep};
    command.insert(command.end(), argv.begin(), argv.end());
    return run("/usr/bin/unshare", command, {cwd, env, std::nullopt});
}

// Root alone is not enough: a container may refuse new mount namespaces, so one is tried.
bool canUsePrivateTmp()
{
    static const bool usable = [] {
        if (::geteuid() != 0 || ::access("/usr/bin/unshare", X_OK) != 0 || ::access("/usr/bin/setpriv", X_OK) != 0)
            return false;
        const RunResult probe = run("/usr/bin/unshare", {"unshare", "--mount", "--propagation", "private", "true"});
        return probe.status == 0;
    }();
    return usable;
}

// The real program, started as bin/qvmx2html by the path a caller in work/ types for it.
class Qvmx2htmlDefaultLogFolderBase : public Qvmx2htmlProgram {
protected:
    void SetUp() override
    {
        Qvmx2htmlProgram::SetUp();
        if (!canUsePrivateTmp())
            GTEST_SKIP() << "needs root, unshare (allowed to make a mount namespace) and setpriv for a /tmp of its own and another user";
        fs::create_symlink(QV_PROGRAM, bin / "qvmx2html");
        tmp = root / "tmp";
        fs::create_directory(tmp);
        fs::permissions(tmp, fs::perms::all | fs::perms::sticky_bit);
        fs::permissions(work, fs::perms::all); // the working folder another user's run may log in
    }

    // A run of `model` (in work/, by its bare name) with -log, as `user` ("root" or "nobody").
    RunResult convertWithTmp(const std::string& model, const std::string& user, const std::string& tmpState = "")
    {
        std::vector<std::string> argv = {"../bin/qvmx2html", model, "-log"};
        if (user == "nobody")
            argv = asNobody(argv);
        return runWithTmp(tmp, work, tmpState, argv, {});
    }

    // What a run of `model` by its bare name says, up to its end.
    static Messages relativeRunMessages(const std::string& model, bool modelThere)
    {
        Messages m = {"../bin/qvmx2html", "../bin", "../bin/template_1_0.html", model};
        if (!modelThere) {
            m.push_back("QVMX File is missing\n");
            return m;
        }
        m.insert(m.end(), {"QVMX File Path : " + model, "HTML File Path : ./" + fs::path(model).stem().string() + ".html",
                           kDone});
        return m;
    }

    fs::path tmp;
};

struct FolderRow {
    const char* what;
    const char* before;   // "": no /tmp/Quorvix; "folder": root's, mode 0755; "file": a file in its place
    const char* tmpState; // "": /tmp as usual (1777); "read-only"; "root's": /tmp of mode 0755
    const char* user;     // who runs the program: "root" or "nobody"
    const char* logIn;    // where the run log lands: "Quorvix", "work", or "" for nowhere
    mode_t mode;          // of /tmp/Quorvix afterwards; 0: there is none
};
void PrintTo(const FolderRow& row, std::ostream* os) { *os << row.what; }

class Qvmx2htmlDefaultLogFolder : public Qvmx2htmlDefaultLogFolderBase, public ::testing::WithParamInterface<FolderRow> {};

// Without QUORVIX_TEMP_PATH the run log goes to /tmp/Quorvix. A run that creates that folder
// opens it to every user with the sticky bit, whatever its umask; a folder that was there keeps
// its mode; a file in its place, or a folder the user cannot write, means no log at all; only a
// /tmp/Quorvix that cannot be made sends the log to the working folder. The run is the same
// whether it has a log or not.
TEST_P(Qvmx2htmlDefaultLogFolder, SharedFolderIsMadeLikeTmp)
{
    const FolderRow& row = GetParam();
    const fs::path quorvix = tmp / "Quorvix";
    if (std::string(row.before) == "folder") {
        fs::create_directory(quorvix);
        fs::permissions(quorvix, static_cast<fs::perms>(0755));
    } else if (std::string(row.before) == "file") {
        writeFile(quorvix, "a file");
    }
    if (std::string(row.tmpState) == "root's")
        fs::permissions(tmp, static_cast<fs::perms>(0755));
    const RunResult r = convertWithTmp("model.qvmx", row.user, row.tmpState);
    const Messages expected = relativeRunMessages("model.qvmx", true);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(messages(r.out), std::optional<Messages>(expected));
    EXPECT_TRUE(fs::exists(work / "model.html"));
    EXPECT_EQ(modeOf(quorvix) & 07777, row.mode);

    std::vector<fs::path> logs;
    for (const fs::path& dir : {quorvix, work}) {
        if (!fs::is_directory(dir))
            continue;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename().string().starts_with("QuorvixWEB_"))
                logs.push_back(entry.path());
    }
    if (std::string(row.logIn).empty()) {
        EXPECT_TRUE(logs.empty()) << logs.front();
    } else {
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].parent_path(), std::string(row.logIn) == "work" ? work : quorvix);
        EXPECT_EQ(messages(readFile(logs[0]), true), std::optional<Messages>(expected));
    }
    if (std::string(row.before) == "file") {
        EXPECT_EQ(readFile(quorvix), "a file");
    }
}

const FolderRow kFolderRows[] = {
    {"absent, made open to all with the sticky bit", "", "", "root", "Quorvix", 01777},
    {"absent, made by another user alike", "", "", "nobody", "Quorvix", 01777},
    {"a folder there keeps its mode", "folder", "", "root", "Quorvix", 0755},
    {"a folder the user cannot write gives no log", "folder", "", "nobody", "", 0755},
    {"a file in its place gives no log", "file", "", "root", "", 0644},
    {"a file in its place gives another user no log", "file", "", "nobody", "", 0644},
    {"a read-only tmp sends the log to the working folder", "", "read-only", "root", "work", 0},
    {"a tmp the user cannot write sends the log to the working folder", "", "root's", "nobody", "work", 0},
};
INSTANTIATE_TEST_SUITE_P(SharedMachine, Qvmx2htmlDefaultLogFolder, ::testing::ValuesIn(kFolderRows), RowName{});

// The folder one user's run made takes the run logs of every other user.
TEST_F(Qvmx2htmlDefaultLogFolderBase, AnotherUserKeepsTheirLogInTheFolderOneUserMade)
{
    EXPECT_EQ(convertWithTmp("model.qvmx", "root").status, 0);
    const std::set<std::string> rootsLogs = filesIn(tmp / "Quorvix");
    ASSERT_EQ(rootsLogs.size(), 1u);

    const RunResult other = convertWithTmp("none.qvmx", "nobody");
    EXPECT_EQ(other.status, 253) << other.out << other.err;
    std::set<std::string> names = filesIn(tmp / "Quorvix");
    for (const auto& name : rootsLogs)
        names.erase(name);
    ASSERT_EQ(names.size(), 1u);
    const fs::path log = tmp / "Quorvix" / *names.begin();
    EXPECT_EQ(ownerOf(log), 65534u);
    EXPECT_EQ(messages(readFile(log), true), std::optional<Messages>(relativeRunMessages("none.qvmx", false)));
}

struct LongNameRow {
    const char* what;
    std::size_t nameLength; // of the page's file name, ".html" included
    std::size_t pathLength; // of the whole page path; 0: the name in out/
};
void PrintTo(const LongNameRow& row, std::ostream* os) { *os << row.what; }

class Qvmx2htmlLongPageNames : public Qvmx2htmlSharedMachine, public ::testing::WithParamInterface<LongNameRow> {};

// However long the page's name or path, a run that fails part way through the model leaves the
// old page as it was and nothing beside it; a successful one replaces it.
TEST_P(Qvmx2htmlLongPageNames, OldPageIsKeptUntilTheNewOneIsComplete)
{
    const LongNameRow& row = GetParam();
    fs::path folder = work / "out";
    if (row.pathLength > 0) {
        // Folders of up to 200 bytes each, down to the length that leaves room for the name.
        std::string deep = folder.string();
        const std::size_t target = row.pathLength - 1 - row.nameLength;
        while (deep.size() < target) {
            const std::size_t room = target - deep.size();
            deep.append("/").append(room > 201 ? (room == 202 ? 199 : 200) : room - 1, 'd');
        }
        folder = deep;
    }
    fs::create_directories(folder);
    const fs::path page = folder / (std::string(row.nameLength - 5, 'p') + ".html");
    if (row.pathLength > 0) {
        ASSERT_EQ(page.string().size(), row.pathLength);
    }
    writeFile(page, "the old page");

    const RunResult failed = convertCuttingTheModelShort("big.qvmx", {page.string()});
    EXPECT_EQ(failed.status, 251) << failed.out;
    EXPECT_EQ(readFile(page), "the old page");
    EXPECT_EQ(filesIn(folder), (std::set<std::string>{page.filename().string()}));

    const RunResult done = run(QV_PROGRAM, {argv0(), w("model.qvmx"), page.string()}, {work, env, std::nullopt});
    EXPECT_EQ(done.status, 0) << done.out;
    EXPECT_EQ(readFile(page), pageOf("0XL0"));
    EXPECT_EQ(filesIn(folder), (std::set<std::string>{page.filename().string()}));
}

const LongNameRow kLongNameRows[] = {
    {"a name of 250 bytes", 250, 0},
    {"a name at the file system's limit", 255, 0},
    {"a path a few bytes short of the path limit", 40, PATH_MAX - 4},
};
INSTANTIATE_TEST_SUITE_P(SharedMachine, Qvmx2htmlLongPageNames, ::testing::ValuesIn(kLongNameRows), RowName{});

struct StickyRow {
    const char* what;
    mode_t oldMode; // the old page's, owned by root
    int status;
    bool written;
};
void PrintTo(const StickyRow& row, std::ostream* os) { *os << row.what; }

class Qvmx2htmlStickyFolder : public Qvmx2htmlSharedMachine, public ::testing::WithParamInterface<StickyRow> {};

// In a folder with the sticky bit, another user's old page cannot be replaced: when it is
// writable by all the page is written into it, else the run ends with -7 and it stays.
TEST_P(Qvmx2htmlStickyFolder, AnotherUsersPageIsWrittenInPlaceWhenItMayBe)
{
    if (!canRunAsNobody())
        GTEST_SKIP() << "needs root and setpriv to run as another user";
    const StickyRow& row = GetParam();
    const fs::path shared = root / "shared";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    fs::permissions(logs, fs::perms::all);
    const fs::path page = shared / "page.html";
    writeFile(page, "the old page of another user");
    fs::permissions(page, static_cast<fs::perms>(row.oldMode));

    const RunResult r = run("/usr/bin/setpriv", asNobody({argv0(), w("model.qvmx"), page.string()}),
                            {work, env, std::nullopt});
    EXPECT_EQ(r.status, row.status) << r.out << r.err;
    EXPECT_EQ(readFile(page), row.written ? pageOf("0XL0") : "the old page of another user");
    EXPECT_EQ(ownerOf(page), 0u);
    EXPECT_EQ(modeOf(page) & 07777, row.oldMode);
    EXPECT_EQ(filesIn(shared), (std::set<std::string>{"page.html"})) << "no hidden file is left";
}

const StickyRow kStickyRows[] = {
    {"writable by all", 0666, 0, true},
    {"read only for others", 0644, 249, false},
};
INSTANTIATE_TEST_SUITE_P(SharedMachine, Qvmx2htmlStickyFolder, ::testing::ValuesIn(kStickyRows), RowName{});

struct SignalRow {
    const char* what;
    int signal;
    bool oldPage;
};
void PrintTo(const SignalRow& row, std::ostream* os) { *os << row.what; }

class Qvmx2htmlStopSignals : public Qvmx2htmlSharedMachine, public ::testing::WithParamInterface<SignalRow> {};

// A run stopped while it writes its page: the unfinished page is removed, the old page stays,
// the run log stays, and the program ends with the signal it was sent. The built program is
// caught part way through a model of a gibibyte (its page half written), held there while the
// signal is sent, and let go to meet it.
TEST_P(Qvmx2htmlStopSignals, UnfinishedPageIsRemovedAndTheSignalEndsTheRun)
{
    const SignalRow& row = GetParam();
    struct sigaction inherited {};
    ::sigaction(row.signal, nullptr, &inherited);
    if (inherited.sa_handler == SIG_IGN)
        GTEST_SKIP() << "the tests were started with this signal ignored, and so is the program";
    writeFile(work / "big.qvmx", "");
    fs::resize_file(work / "big.qvmx", std::uintmax_t{1} << 30); // a hole: made at once, read as zeros
    if (row.oldPage)
        writeFile(work / "big.html", "the old page");
    StartedProgram program(QV_PROGRAM, {argv0(), w("big.qvmx")}, {work, env, std::nullopt});
    ASSERT_TRUE(stopWhileReading(program.pid(), work / "big.qvmx")) << "the run was not caught reading its model";
    bool writing = false;
    for (const auto& entry : fs::directory_iterator(work))
        writing = writing || entry.path().filename().string().starts_with(".big.html.");
    EXPECT_TRUE(writing) << "the unfinished page is there";
    ASSERT_EQ(::kill(program.pid(), row.signal), 0);
    ASSERT_EQ(::kill(program.pid(), SIGCONT), 0);
    const RunResult r = program.finish();

    EXPECT_EQ(r.signal, row.signal);
    EXPECT_EQ(r.status, -1);
    std::set<std::string> left = {"big.qvmx", "model.qvmx"};
    if (row.oldPage) {
        left.insert("big.html");
        EXPECT_EQ(readFile(work / "big.html"), "the old page");
    }
    EXPECT_EQ(filesIn(work), left);
    EXPECT_EQ(logFiles().size(), 1u) << "the run log stays";
}

const SignalRow kSignalRows[] = {
    {"SIGTERM with an old page", SIGTERM, true},
    {"SIGINT with no page before", SIGINT, false},
    {"SIGHUP with an old page", SIGHUP, true},
};
INSTANTIATE_TEST_SUITE_P(SharedMachine, Qvmx2htmlStopSignals, ::testing::ValuesIn(kSignalRows), RowName{});

} // namespace
