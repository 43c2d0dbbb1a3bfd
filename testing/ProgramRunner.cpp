/*
 * Starts a program in a forked child whose standard output and error go to fresh temporary files,
 * then waits for it and returns both files as text. start and finish split run so a caller can act
 * while the child runs, and finish reaps the child and deletes the two files. messages separately
 * cuts a log into the messages of its time-stamped entries.
 */
#include "ProgramRunner.h"

#include <fcntl.h>
#include <regex>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv_testing {

namespace {

// Builds the null-terminated argv or envp array that exec takes. The pointers point into
// `strings`, which must stay alive and unresized until exec.
std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> p;
    for (auto& s : strings)
        p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

} // namespace

StartedProgram start(const std::string& executable, const std::vector<std::string>& argv, const RunOptions& options)
{
    // Together with the pid this keeps names apart: the third run in process 4242 writes
    // qv-test-run-4242-3 and qv-test-run-4242-3.err.
    static int runs = 0;
    StartedProgram started;
    started.outPath = std::filesystem::temp_directory_path() /
                      ("qv-test-run-" + std::to_string(getpid()) + "-" + std::to_string(++runs));
    started.errPath = started.outPath.string() + ".err";
    std::vector<std::string> args = argv, env = options.env.value_or(std::vector<std::string>{});
    const auto argp = pointers(args);
    const auto envp = pointers(env);
    const std::string outPath = started.outPath.string(), errPath = started.errPath.string();

    const pid_t child = fork();
    if (child == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Any setup failure ends the child with status 127, which finish then reports as the exit
        // status.
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(127);
        // The originals are closed unless open returned 1 or 2 itself, which happens when the
        // test's own stdout or stderr was closed.
        for (const int fd : {out, err})
            if (fd > 2)
                ::close(fd);
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0)
            _exit(127);
        if (options.fileSizeLimit) {
            // Sets the soft and hard limit alike, so a write past it raises SIGXFSZ in the child.
            const rlimit limit{static_cast<rlim_t>(*options.fileSizeLimit), static_cast<rlim_t>(*options.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.env)
            execve(executable.c_str(), argp.data(), envp.data());
        else
            execv(executable.c_str(), argp.data());
        _exit(127);
    }
    started.pid = child;
    return started;
}

RunResult finish(const StartedProgram& program, int* signal)
{
    RunResult result;
    int wstatus = 0;
    if (signal)
        *signal = 0;
    // A failed fork (pid -1) or a failed wait leaves status at -1, and the output files are still
    // read and removed.
    if (program.pid > 0 && waitpid(program.pid, &wstatus, 0) == program.pid) {
        if (WIFEXITED(wstatus))
            result.status = WEXITSTATUS(wstatus);
        else if (WIFSIGNALED(wstatus) && signal)
            *signal = WTERMSIG(wstatus);
    }
    result.out = readFile(program.outPath);
    result.err = readFile(program.errPath);
    std::filesystem::remove(program.outPath);
    std::filesystem::remove(program.errPath);
    return result;
}

RunResult run(const std::string& executable, const std::vector<std::string>& argv, const RunOptions& options)
{
    return finish(start(executable, argv, options));
}

// Example: "\n<stamp>:  7 : a\n<stamp>:  9 : b\n" gives {"a", "b\n"}, because the text up to the
// next entry, newline included, belongs to the earlier message. Empty text gives no messages, and
// any other text must start with an entry.
std::optional<std::vector<std::string>> messages(const std::string& text, bool bracketed)
{
    const std::regex entry(bracketed ? R"(\n\d{4}_\d\d_\d\d_\d\d_\d\d_\d\d:  \[\d+\] : )"
                                     : R"(\n\d{4}_\d\d_\d\d_\d\d_\d\d_\d\d:  \d+ : )");
    std::vector<std::string> found;
    std::size_t expectedStart = 0;
    std::sregex_iterator it(text.begin(), text.end(), entry), end;
    if (text.empty())
        return found;
    for (; it != end; ++it) {
        const std::size_t start = static_cast<std::size_t>(it->position());
        if (found.empty()) {
            if (start != 0)
                return std::nullopt;
        } else {
            found.back() = text.substr(expectedStart, start - expectedStart);
        }
        expectedStart = start + static_cast<std::size_t>(it->length());
        found.emplace_back();
    }
    if (found.empty())
        return std::nullopt;
    found.back() = text.substr(expectedStart);
    return found;
}

} // namespace qv_testing
