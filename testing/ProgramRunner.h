#pragma once

// Runs a built program the way the host application starts it, and splits its standard
// output and run log into messages (time stamps and line numbers aside).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ScratchFiles.h"

namespace qv_testing {

struct RunResult {
    int status = -1;     ///< process exit status (0..255), or -1 when it did not exit normally
    int signal = 0;      ///< the signal that ended the process; 0 when it exited
    std::string out;     ///< standard output
    std::string err;     ///< standard error
};

struct RunOptions {
    std::filesystem::path cwd;                      ///< working directory; empty: the test's own
    std::optional<std::vector<std::string>> env;    ///< complete environment, "NAME=value"; none: the test's own
    std::optional<long> fileSizeLimit;              ///< RLIMIT_FSIZE for the child (signal dispositions untouched)
};

/// A program started in the background: `executable` with exactly `argv` (argv[0] included, as
/// typed by a caller); standard input is the test's own, standard output and error are
/// collected. One that was never finished is killed and waited for when the object goes.
class StartedProgram {
public:
    StartedProgram(const std::string& executable, const std::vector<std::string>& argv, const RunOptions& options = {});
    ~StartedProgram();
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    int pid() const noexcept { return m_pid; }
    /// Waits for the program to end; its status, signal and output.
    RunResult finish();

private:
    int m_pid = -1;
    std::filesystem::path m_outPath;
    std::filesystem::path m_errPath;
    bool m_finished = false;
};

/// Starts the program as StartedProgram does and waits for it.
RunResult run(const std::string& executable, const std::vector<std::string>& argv, const RunOptions& options = {});

/// The messages of "\n<stamp>:  <line> : <message>" entries; nothing when the text has
/// another shape. With `bracketed`, the run log's form "\n<stamp>:  [<line>] : <message>".
std::optional<std::vector<std::string>> messages(const std::string& text, bool bracketed = false);

} // namespace qv_testing
