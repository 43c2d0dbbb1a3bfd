#include "SignalRemoval.h"

#include <array>
#include <climits>
#include <cstring>

#include <unistd.h>

namespace {

constexpr std::array<int, 3> kEndSignals = {SIGTERM, SIGINT, SIGHUP};

// What the handler may touch: a fixed buffer and a flag.
char g_removePath[PATH_MAX + 1];
volatile sig_atomic_t g_removeArmed = 0;
std::array<struct sigaction, kEndSignals.size()> g_previous{};
std::array<bool, kEndSignals.size()> g_installed{};

void RemoveAndEnd(int signal)
{
    if (g_removeArmed)
        ::unlink(g_removePath);
    // SA_RESETHAND gave the signal its default disposition back; it is held
    // while this handler runs and ends the program as soon as it returns.
    ::raise(signal);
}

sigset_t EndSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kEndSignals)
        sigaddset(&set, signal);
    return set;
}

} // namespace

EndSignalsHeld::EndSignalsHeld()
{
    const sigset_t set = EndSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, &m_previous);
}

EndSignalsHeld::~EndSignalsHeld()
{
    pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

void RemoveOnEndSignal(const std::string& path)
{
    if (path.size() >= sizeof g_removePath)
        return; // no file of such a name can have been created
    std::memcpy(g_removePath, path.c_str(), path.size() + 1);
    g_removeArmed = 1;
    for (std::size_t i = 0; i < kEndSignals.size(); ++i) {
        struct sigaction current = {};
        if (::sigaction(kEndSignals[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        struct sigaction removal = {};
        removal.sa_handler = RemoveAndEnd;
        removal.sa_flags = static_cast<int>(SA_RESETHAND);
        sigfillset(&removal.sa_mask);
        g_installed[i] = ::sigaction(kEndSignals[i], &removal, &g_previous[i]) == 0;
    }
}

void KeepOnEndSignal()
{
    g_removeArmed = 0;
    for (std::size_t i = 0; i < kEndSignals.size(); ++i) {
        if (g_installed[i])
            ::sigaction(kEndSignals[i], &g_previous[i], nullptr);
        g_installed[i] = false;
    }
}
