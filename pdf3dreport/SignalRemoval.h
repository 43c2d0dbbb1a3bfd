#pragma once

#include <string>

#include <signal.h>

/// Holds back SIGTERM, SIGINT and SIGHUP while it lives (the calling thread's
/// mask), so that a file is never created or renamed without the removal below
/// knowing of it.
class EndSignalsHeld
{
public:
    EndSignalsHeld();
    ~EndSignalsHeld();
    EndSignalsHeld(const EndSignalsHeld&) = delete;
    EndSignalsHeld& operator=(const EndSignalsHeld&) = delete;

private:
    sigset_t m_previous;
};

/// From now on SIGTERM, SIGINT and SIGHUP remove the file at `path` and then
/// end the program with that signal, as their default disposition does. A
/// signal the program was started with ignored stays ignored. One file at a
/// time; call with the signals held.
void RemoveOnEndSignal(const std::string& path);

/// Forgets the file and gives the signals back their earlier dispositions;
/// call with the signals held.
void KeepOnEndSignal();
