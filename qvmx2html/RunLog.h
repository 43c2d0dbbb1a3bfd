#pragma once

// The run log: every message goes to standard output and to a per-run log file.

#include <cstdint>
#include <fstream>
#include <string>

/// The run log's stream; closed until openRunLog. Writes while it is closed are lost.
extern std::wofstream LogFile;

/// Directory of the run log: QUORVIX_TEMP_PATH as it is when set (even empty), else
/// /tmp/Quorvix (created when absent), else "./" when that cannot be created.
std::string GetLogFilePath();

/// Local time as "%Y_%m_%d_%H_%M_%S".
std::string currentDateTime();

/// Opens LogFile at GetLogFilePath() + "/QuorvixWEB_" + time stamp + ".log", truncating, and
/// returns that path. A failed open leaves LogFile closed; messages then reach stdout only.
std::string openRunLog();

/// Writes one entry, the message up to its first NUL byte, to standard output
/// ("\n<stamp>:  <line> : <message>") and to the run log ("\n<stamp>:  [<line>] : <message>").
/// `sourceFile`, `buildDate` and `buildTime` are accepted and written nowhere.
void LogData(const std::string& message, const std::string& sourceFile, std::uint64_t line,
             const std::string& buildDate, const std::string& buildTime);
