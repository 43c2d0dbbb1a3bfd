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
    std::string out;     ///< standard output
    std::string err;     ///< standard error
};

struct RunOptions {
    std::filesystem::path cwd;                      ///< working directory; empty: the test's own
    std::optional<std::vector<std::string>> env;    ///< complete environment, "NAME=value"; none: the test's own
    std::optional<long> fileSizeLimit;              ///< RLIMIT_FSIZE for the child (signal dispositions untouched)
};

/// Starts `executable` with exactly `argv` (argv[0] included, as typed by a caller) and waits
/// for it; standard input is the test's own, standard output and error are collected.
RunResult run(const std::string& executable, const std::vector<std::string>& argv, const RunOptions& options = {});

/// A program started by start() and not yet waited for.
struct StartedProgram {
    int pid = -1;                   ///< its process id (-1 when it could not be started)
    std::filesystem::path outPath;  ///< where its standard output goes
    std::filesystem::path errPath;  ///< where its standard error goes
};

/// Starts the program as run() does, without waiting for it.
StartedProgram start(const std::string& executable, const std::vector<std::string>& argv,
                     const RunOptions& options = {});

/// Waits for a started program; `signal` tells the signal that ended it (0 when it exited).
RunResult finish(const StartedProgram& program, int* signal = nullptr);

/// The messages of "\n<stamp>:  <line> : <message>" entries; nothing when the text has
/// another shape. With `bracketed`, the run log's form "\n<stamp>:  [<line>] : <message>".
std::optional<std::vector<std::string>> messages(const std::string& text, bool bracketed = false);

} // namespace qv_testing
