#pragma once

#include <string>

/// The code page the report writer hands to encodeString1 and decodeString1
/// wherever it converts a path; the conversions do not use it.
inline constexpr int kReportCodePage = 1252;

/// String and path helpers of the report writer. Paths travel as wide strings
/// holding one byte per element (sign-extended) and are narrowed back to the
/// same bytes wherever a file is opened.
class zkGlobals
{
public:
    /// One element per byte, each byte widened with its sign. The code page is ignored.
    static std::wstring encodeString1(const std::string& bytes, int codePage);
    /// One byte per element: its low 8 bits. The code page is ignored.
    static std::string decodeString1(const std::wstring& wide, int codePage);

    /// Same length and equal bytes after ASCII lower-casing.
    static bool StrCompare(std::string& a, std::string& b);
    /// Everything before the last backslash; the whole input without one.
    static std::string GetPathFromFileName(std::string path);
    /// Everything before the last backslash, else before the last slash; the
    /// whole input with neither.
    static std::wstring GetPathFromFileName(std::wstring path);
    /// Everything after the last slash; the whole input without one.
    static std::string GetFileNameWithExtn(std::string path);
    /// After the last backslash, cut before the last dot.
    static std::string GetFileNameFromFullPath(std::string path);
    /// After the last backslash (else slash), cut before the last dot; empty
    /// when the path has no separator at all.
    static std::wstring GetFileNameFromFullPath(std::wstring path);
    /// Everything after the last dot; empty without one.
    static std::string GetFileExtn(std::string path);

    /// Deletes the file that the wide path names, handing its exact bytes to
    /// the file system; a missing file is not an error, and a folder of that
    /// name is left in place.
    static void RemoveFile(const std::wstring& path);
};
