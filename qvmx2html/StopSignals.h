#pragma once

// Stop signals (SIGTERM, SIGINT, SIGHUP) while the page is written: the unfinished page file is
// undone first, then the program ends with that same signal, as it always did. Nothing else
// about the signals changes: the handler only runs what was registered here, then takes the
// default action.

#include <csignal>
#include <string>

/// Installs the handler for each stop signal whose disposition is still the default one. A
/// signal the program was started with ignored (nohup, say) stays ignored.
void installStopSignalCleanup();

/// Until forgetUnfinishedFile(), a stop signal removes the file `name` (relative to the open
/// folder `folderFd`, or a whole path with AT_FDCWD) and, when `emptyFd` is an open file,
/// first cuts that file back to nothing. Call it with the stop signals held (StopSignalsHeld).
void registerUnfinishedFile(int folderFd, const std::string& name, int emptyFd = -1);

/// Nothing left to undo: a stop signal only ends the program.
void forgetUnfinishedFile() noexcept;

/// Holds the stop signals back from the calling thread for its lifetime; one that arrives
/// meanwhile is delivered when it ends.
class StopSignalsHeld {
public:
    StopSignalsHeld() noexcept;
    ~StopSignalsHeld();
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

private:
    sigset_t previous_; // the thread's signal mask before
};
