#include "StopSignals.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

// What the handler undoes. Written only while g_armed is false, and the handler reads it only
// after it saw g_armed true: it never meets a name half written, whichever thread it runs on.
int g_folderFd = AT_FDCWD;
int g_emptyFd = -1;
char g_name[PATH_MAX];
std::atomic<bool> g_armed{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler reads the flag");

sigset_t stopSignalSet() noexcept
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kStopSignals)
        sigaddset(&set, signal);
    return set;
}

// Async-signal-safe calls only: the signal may come in the middle of anything.
void undoUnfinishedFileAndStop(int signal)
{
    if (g_armed.load(std::memory_order_acquire)) {
        if (g_emptyFd >= 0)
            (void)::ftruncate(g_emptyFd, 0);
        if (g_name[0] != '\0')
            ::unlinkat(g_folderFd, g_name, 0);
    }
    // Delivered once the handler returns, with the default action: the program ends with
    // the signal, as it would have without the handler.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

void installStopSignalCleanup()
{
    struct sigaction action {};
    action.sa_handler = undoUnfinishedFileAndStop;
    action.sa_mask = stopSignalSet();
    for (const int signal : kStopSignals) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
            current.sa_handler == SIG_DFL)
            ::sigaction(signal, &action, nullptr);
    }
}

void registerUnfinishedFile(int folderFd, const std::string& name, int emptyFd)
{
    g_armed.store(false, std::memory_order_release);
    if (name.size() >= sizeof g_name)
        return; // no such file can exist
    std::memcpy(g_name, name.c_str(), name.size() + 1);
    g_folderFd = folderFd;
    g_emptyFd = emptyFd;
    g_armed.store(true, std::memory_order_release);
}

void forgetUnfinishedFile() noexcept
{
    g_armed.store(false, std::memory_order_release);
}

StopSignalsHeld::StopSignalsHeld() noexcept
{
    const sigset_t stop = stopSignalSet();
    ::pthread_sigmask(SIG_BLOCK, &stop, &previous_);
}

StopSignalsHeld::~StopSignalsHeld()
{
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}
