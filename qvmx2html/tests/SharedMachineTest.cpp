// qvmx2html on a machine that several users and several runs share: run logs that nobody can
// hijack and no run loses, pages kept whatever their name, pages in sticky folders, and runs
// stopped by a signal while they write.

#include "ProgramFixture.h"

#include "Payload.h"
#include "RowName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <filesystem>
#include <memory>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace qvmx2html_tests;

namespace {

constexpr const char* kStamp = "2031_02_03_04_05_06"; // the run logs' name stamp (test drive)

std::string logName(int n)
{
    std::string name = std::string("QuorvixWEB_") + kStamp;
    if (n > 1)
        name.append("_").append(std::to_string(n));
    return name.append(".log");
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

std::string randomBytes(std::size_t size, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

class Qvmx2htmlSharedMachine : public Qvmx2htmlProgram {
protected:
    void SetUp() override
    {
        Qvmx2htmlProgram::SetUp();
        fs::create_symlink(QV_TESTDRIVE, bin / "qvmx2html"); // so that setpriv finds argv[0]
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

    std::vector<std::string> driveEnv(const std::vector<std::string>& more = {}) const
    {
        std::vector<std::string> all = {"QUORVIX_TEMP_PATH=" + logs.string(), std::string("QV_TEST_LOG_STAMP=") + kStamp};
        all.insert(all.end(), more.begin(), more.end());
        return all;
    }
};

// Whatever holds a run log's name already is left alone, and the run takes the next free name:
// a link to another file is not followed, a named pipe is not waited on, a link to nothing does
// not create its target, another run's log keeps its text. A run removes only its own log.
TEST_F(Qvmx2htmlSharedMachine, RunLogNamesTakenAlreadyAreLeftAlone)
{
    writeFile(work / "victim", "not for the log");
    fs::create_symlink(work / "victim", logs / logName(1));
    ASSERT_EQ(::mkfifo((logs / logName(2)).c_str(), 0644), 0);
    fs::create_symlink(work / "created-through-a-link", logs / logName(3));
    writeFile(logs / logName(4), "another run's log");

    const RunResult kept = run(QV_TESTDRIVE, {argv0(), w("model.qvmx"), "-log"}, {work, driveEnv(), std::nullopt});
    Messages expected = runMessages("model.qvmx", true);
    EXPECT_EQ(kept.status, 0);
    EXPECT_EQ(messages(readFile(logs / logName(5)), true), std::optional<Messages>(expected));

    const RunResult removed = run(QV_TESTDRIVE, {argv0(), w("model.qvmx")}, {work, driveEnv(), std::nullopt});
    EXPECT_EQ(removed.status, 0);
    EXPECT_FALSE(fs::exists(logs / logName(6))) << "the run's own log is removed";

    EXPECT_EQ(readFile(work / "victim"), "not for the log");
    EXPECT_TRUE(fs::is_symlink(logs / logName(1)));
    EXPECT_TRUE(fs::is_fifo(logs / logName(2)));
    EXPECT_FALSE(fs::exists(work / "created-through-a-link"));
    EXPECT_EQ(readFile(logs / logName(4)), "another run's log");
    EXPECT_EQ(filesIn(logs), (std::set<std::string>{logName(1), logName(2), logName(3), logName(4), logName(5)}));
}

struct TogetherRow {
    const char* what;
    int runs;
    int failing;  // index of the run whose model is missing, or -1
    bool keepLog; // -log on every run
};
void PrintTo(const TogetherRow& row, std::ostream* os) { *os << row.what; }

class Qvmx2htmlRunsTogether : public Qvmx2htmlSharedMachine, public ::testing::WithParamInterface<TogetherRow> {};

// Runs started together, their run logs under one time stamp: every run that should leave a
// log leaves its own, whole, whatever the others do.
TEST_P(Qvmx2htmlRunsTogether, EachRunKeepsItsOwnLog)
{
    const TogetherRow& row = GetParam();
    std::vector<std::unique_ptr<StartedProgram>> started;
    std::multiset<Messages> expectedLogs;
    for (int i = 0; i < row.runs; ++i) {
        const std::string model = std::string("m").append(std::to_string(i)).append(".qvmx");
        const bool there = i != row.failing;
        if (there)
            writeFile(work / model, "abc" + std::to_string(i));
        if (!there || row.keepLog)
            expectedLogs.insert(runMessages(model, there));
        std::vector<std::string> argv = {argv0(), w(model)};
        if (row.keepLog)
            argv.push_back("-log");
        started.push_back(std::make_unique<StartedProgram>(QV_TESTDRIVE, argv, RunOptions{work, driveEnv(), std::nullopt}));
    }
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

struct FolderRow {
    const char* what;
    const char* before; // "", "folder" (mode 0750) or "file"
    mode_t mode;        // the folder's mode afterwards
    bool logged;
};
void PrintTo(const FolderRow& row, std::ostream* os) { *os << row.what; }

class Qvmx2htmlDefaultLogFolder : public Qvmx2htmlSharedMachine, public ::testing::WithParamInterface<FolderRow> {};

// Without QUORVIX_TEMP_PATH the run log goes to Quorvix/ in the temporary folder. A run that
// creates that folder opens it to every user with the sticky bit, whatever its umask; a folder
// that was there keeps its mode; a file in its place leaves the messages on standard output.
TEST_P(Qvmx2htmlDefaultLogFolder, SharedFolderIsMadeLikeTmp)
{
    const FolderRow& row = GetParam();
    const fs::path tmp = root / "tmp";
    fs::create_directory(tmp);
    fs::permissions(tmp, fs::perms::all | fs::perms::sticky_bit);
    const fs::path quorvix = tmp / "Quorvix";
    if (std::string(row.before) == "folder") {
        fs::create_directory(quorvix);
        fs::permissions(quorvix, static_cast<fs::perms>(0750));
    } else if (std::string(row.before) == "file") {
        writeFile(quorvix, "a file");
    }
    const std::vector<std::string> tmpEnv = {"QV_TEST_TMP=" + tmp.string()};
    const RunResult r = run(QV_TESTDRIVE, {argv0(), w("model.qvmx"), "-log"}, {work, tmpEnv, std::nullopt});
    const Messages expected = runMessages("model.qvmx", true);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(messages(r.out), std::optional<Messages>(expected));
    EXPECT_EQ(modeOf(quorvix) & 07777, row.mode);
    if (row.logged) {
        const std::set<std::string> names = filesIn(quorvix);
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(messages(readFile(quorvix / *names.begin()), true), std::optional<Messages>(expected));
    } else {
        EXPECT_EQ(readFile(quorvix), "a file");
    }
}

const FolderRow kFolderRows[] = {
    {"absent, made open to all with the sticky bit", "", 01777, true},
    {"a folder there keeps its mode", "folder", 0750, true},
    {"a file in its place gives no log", "file", 0644, false},
};
INSTANTIATE_TEST_SUITE_P(SharedMachine, Qvmx2htmlDefaultLogFolder, ::testing::ValuesIn(kFolderRows), RowName{});

// The folder one user's run made takes the run logs of every other user.
TEST_F(Qvmx2htmlSharedMachine, AnotherUserKeepsTheirLogInTheFolderOneUserMade)
{
    if (!canRunAsNobody())
        GTEST_SKIP() << "needs root and setpriv to run as another user";
    const fs::path tmp = root / "tmp";
    fs::create_directory(tmp);
    fs::permissions(tmp, fs::perms::all | fs::perms::sticky_bit);
    const std::vector<std::string> tmpEnv = {"QV_TEST_TMP=" + tmp.string()};
    EXPECT_EQ(run(QV_TESTDRIVE, {argv0(), w("model.qvmx")}, {work, tmpEnv, std::nullopt}).status, 0);

    const RunResult other = run("/usr/bin/setpriv", asNobody({argv0(), w("none.qvmx")}), {work, tmpEnv, std::nullopt});
    EXPECT_EQ(other.status, 253) << other.out << other.err;
    const std::set<std::string> names = filesIn(tmp / "Quorvix");
    ASSERT_EQ(names.size(), 1u);
    const fs::path log = tmp / "Quorvix" / *names.begin();
    EXPECT_EQ(ownerOf(log), 65534u);
    EXPECT_EQ(messages(readFile(log), true), std::optional<Messages>(runMessages("none.qvmx", false)));
}

struct LongNameRow {
    const char* what;
    std::size_t nameLength; // of the page's file name, ".html" included
    std::size_t pathLength; // of the whole page path; 0: the name in out/
};
void PrintTo(const LongNameRow& row, std::ostream* os) { *os << row.what; }

class Qvmx2htmlLongPageNames : public Qvmx2htmlSharedMachine, public ::testing::WithParamInterface<LongNameRow> {};

// However long the page's name or path, a failed run leaves the old page as it was and nothing
// beside it; a successful one replaces it.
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
    writeFile(work / "big.qvmx", randomBytes(2 * kModelBlock + 9, 5));
    writeFile(page, "the old page");

    const RunResult failed = run(QV_TESTDRIVE, {argv0(), w("big.qvmx"), page.string()},
                                 {work, driveEnv({"QV_TEST_READ_FAILS_AT=300000"}), std::nullopt});
    EXPECT_EQ(failed.status, 251) << failed.out;
    EXPECT_EQ(readFile(page), "the old page");
    EXPECT_EQ(filesIn(folder), (std::set<std::string>{page.filename().string()}));

    const RunResult done = run(QV_TESTDRIVE, {argv0(), w("model.qvmx"), page.string()}, {work, driveEnv(), std::nullopt});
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
                            {work, driveEnv(), std::nullopt});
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
// the run log stays, and the program ends with the signal it was sent. The test drive holds
// the run part way through the model, so the signal meets it writing.
TEST_P(Qvmx2htmlStopSignals, UnfinishedPageIsRemovedAndTheSignalEndsTheRun)
{
    const SignalRow& row = GetParam();
    struct sigaction inherited {};
    ::sigaction(row.signal, nullptr, &inherited);
    if (inherited.sa_handler == SIG_IGN)
        GTEST_SKIP() << "the tests were started with this signal ignored, and so is the program";
    writeFile(work / "big.qvmx", randomBytes(3 * kModelBlock + 100, 6));
    if (row.oldPage)
        writeFile(work / "big.html", "the old page");
    const std::string stall = "QV_TEST_READ_STALLS_AT=" + std::to_string(2 * kModelBlock + 5);
    StartedProgram program(QV_TESTDRIVE, {argv0(), w("big.qvmx")}, {work, driveEnv({stall}), std::nullopt});

    // Waits until the unfinished page holds text of the model.
    bool writing = false;
    for (int poll = 0; poll < 6000 && !writing; ++poll) {
        for (const auto& entry : fs::directory_iterator(work)) {
            std::error_code gone;
            if (entry.path().filename().string().starts_with(".big.html.") && entry.file_size(gone) > kModelBlock / 2)
                writing = true;
        }
        if (!writing)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(writing) << "the run never got to write its page";
    ASSERT_EQ(::kill(program.pid(), row.signal), 0);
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
