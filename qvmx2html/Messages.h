#pragma once

// Exit statuses and message texts of qvmx2html. The host application reads both, so the
// texts are kept byte for byte, including their line feeds and double blanks.

#include <cstdint>

namespace qvmx2html {

enum Status : int {
    kSuccess = 0,
    kModelRequired = -2,
    kModelMissing = -3,
    kNotQvmx = -4,
    kReadFailed = -5,
    kBadPageFormat = -6,
    kNoWritePermission = -7,
    kWriteFailed = -8,
    kTemplateMissing = -9,
    kInvalidTemplate = -10,
    kModelEmpty = -11,
    kModelTooLarge = -33,
};

/// Largest model accepted: three gibibytes less three bytes.
inline constexpr std::uint64_t kMaxModelSize = 3221225469u;

namespace msg {
inline constexpr const char* kSuccess = "Html file is created successfully";
inline constexpr const char* kModelRequired = "QVMX file is required\n";
inline constexpr const char* kModelMissing = "QVMX File is missing\n";
inline constexpr const char* kNotQvmx = "Only qvmx file is accepted as first argument\n";
inline constexpr const char* kReadFailed = "Error in reading QVMX file\n";
inline constexpr const char* kBadPageFormat = "Invalid output file format.\nOnly html file format is accepted\n";
inline constexpr const char* kNoWritePermission = "No write permission in the given file path.\n";
inline constexpr const char* kWriteFailed = "Error in writing html file\n";
inline constexpr const char* kTemplateMissing = "Template file is missing\n";
inline constexpr const char* kInvalidTemplate = "Invalid Template File\n";
inline constexpr const char* kModelEmpty = "QVMX file is empty\n";
inline constexpr const char* kModelTooLarge = "Unsupported QVMX file size (Max size supported is ~2.99GB)\n";
inline constexpr const char* kInvalidArgument = "Invalid argument  ";
inline constexpr const char* kModelPathPrefix = "QVMX File Path : ";
inline constexpr const char* kPagePathPrefix = "HTML File Path : ";
inline constexpr const char* kScriptMissing = "emscript.js is missing. Generated html file may not work properly\n";
} // namespace msg

/// Each status with the message that reports it: the one place the two are paired.
struct StatusMessage {
    Status status;
    const char* message;
};

inline constexpr StatusMessage kStatusMessages[] = {
    {kSuccess, msg::kSuccess},
    {kModelRequired, msg::kModelRequired},
    {kModelMissing, msg::kModelMissing},
    {kNotQvmx, msg::kNotQvmx},
    {kReadFailed, msg::kReadFailed},
    {kBadPageFormat, msg::kBadPageFormat},
    {kNoWritePermission, msg::kNoWritePermission},
    {kWriteFailed, msg::kWriteFailed},
    {kTemplateMissing, msg::kTemplateMissing},
    {kInvalidTemplate, msg::kInvalidTemplate},
    {kModelEmpty, msg::kModelEmpty},
    {kModelTooLarge, msg::kModelTooLarge},
};

/// The message of `status` from the table.
constexpr const char* messageOf(Status status)
{
    for (const StatusMessage& entry : kStatusMessages)
        if (entry.status == status)
            return entry.message;
    return "";
}

} // namespace qvmx2html
