#include "RunLog.h"

#include "ByteCodecvt.h"
#include "StringHelpers.h"

#include <boost/filesystem.hpp>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <locale>
#include <string_view>

std::wofstream LogFile;

std::string GetLogFilePath()
{
    if (const char* configured = std::getenv("QUORVIX_TEMP_PATH"))
        return configured;

    const std::string dir = std::string("/tmp") + "/Quorvix";
    boost::system::error_code error;
    if (boost::filesystem::exists(dir, error))
        return dir;
    if (boost::filesystem::create_directory(dir, error) && !error)
        return dir;
    return "./";
}

std::string currentDateTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char stamp[80] = {};
    if (localtime_r(&now, &local))
        std::strftime(stamp, sizeof stamp, "%Y_%m_%d_%H_%M_%S", &local);
    return stamp;
}

std::string openRunLog()
{
    const std::string path = GetLogFilePath() + "/QuorvixWEB_" + currentDateTime() + ".log";
    // The locale owns the facet (reference-counted by the standard library).
    LogFile.imbue(std::locale(std::locale::classic(), new ByteCodecvt));
    LogFile.open(path, std::ios::out | std::ios::trunc);
    return path;
}

void LogData(const std::string& message, const std::string& /*sourceFile*/, std::uint64_t line,
             const std::string& /*buildDate*/, const std::string& /*buildTime*/)
{
    const std::string_view text(message.c_str()); // up to the first NUL byte

    const std::string lineText = std::to_string(line);
    std::string out(1, '\n');
    out += currentDateTime();
    out += ":  ";
    out += lineText;
    out += " : ";
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);

    if (LogFile.is_open()) {
        LogFile << L'\n' << encodeString(currentDateTime(), kCodePage) << L":  [" << encodeString(lineText, kCodePage)
                << L"] : " << encodeString(std::string(text), kCodePage);
        LogFile.flush();
    }
}
