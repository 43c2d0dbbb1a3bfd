/*
 * Converts between byte strings and wide strings that hold one byte per element, compares names
 * without regard to ASCII case, splits paths into folder, name and extension, and deletes files.
 * The narrow path helpers each look for only one separator: a backslash for GetPathFromFileName
 * and GetFileNameFromFullPath, a slash for GetFileNameWithExtn. The wide overloads fall back to a
 * slash. RemoveFile narrows its path with decodeString1 before deleting.
 */
#include "zkGlobals.h"

#include <cctype>
#include <cstdio>

#include <unistd.h>

std::wstring zkGlobals::encodeString1(const std::string& bytes, int /*codePage*/)
{
    std::wstring wide(bytes.size(), L'\0');
    // Byte 0xE9 widens to a negative element, and decodeString1's low-8-bit mask gives 0xE9 back,
    // so every byte survives the round trip.
    for (size_t i = 0; i < bytes.size(); ++i)
        wide[i] = static_cast<wchar_t>(static_cast<signed char>(bytes[i]));
    return wide;
}

std::string zkGlobals::decodeString1(const std::wstring& wide, int /*codePage*/)
{
    std::string bytes(wide.size(), '\0');
    for (size_t i = 0; i < wide.size(); ++i)
        bytes[i] = static_cast<char>(static_cast<unsigned>(wide[i]) & 0xFFu);
    return bytes;
}

bool zkGlobals::StrCompare(std::string& a, std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string zkGlobals::GetPathFromFileName(std::string path)
{
    const size_t sep = path.rfind('\\');
    return sep == std::string::npos ? path : path.substr(0, sep);
}

std::wstring zkGlobals::GetPathFromFileName(std::wstring path)
{
    size_t sep = path.rfind(L'\\');
    if (sep == std::wstring::npos)
        sep = path.rfind(L'/');
    return sep == std::wstring::npos ? path : path.substr(0, sep);
}

std::string zkGlobals::GetFileNameWithExtn(std::string path)
{
    const size_t sep = path.rfind('/');
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

namespace {
template <typename String>
String CutAtLastDot(const String& name)
{
    const size_t dot = name.rfind(static_cast<typename String::value_type>('.'));
    return dot == String::npos ? name : name.substr(0, dot);
}
} // namespace

std::string zkGlobals::GetFileNameFromFullPath(std::string path)
{
    // Example: "C:\\dir\\model.v2.u3d" gives "model.v2", since only the last dot is cut.
    const size_t sep = path.rfind('\\');
    return CutAtLastDot(sep == std::string::npos ? path : path.substr(sep + 1));
}

std::wstring zkGlobals::GetFileNameFromFullPath(std::wstring path)
{
    size_t sep = path.rfind(L'\\');
    if (sep == std::wstring::npos)
        sep = path.rfind(L'/');
    // Unlike the narrow overload, a bare "model.u3d" yields an empty name here.
    if (sep == std::wstring::npos)
        return std::wstring();
    return CutAtLastDot(path.substr(sep + 1));
}

std::string zkGlobals::GetFileExtn(std::string path)
{
    // A dot in a folder counts too: "dir.d/file" gives "d/file".
    const size_t dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

void zkGlobals::RemoveFile(const std::wstring& path)
{
    // Narrowing gives back the bytes typed on the command line; building a
    // toolkit string from the sign-extended elements would name another file.
    // unlink, unlike remove, leaves a folder alone where a file was expected.
    ::unlink(decodeString1(path, kReportCodePage).c_str());
}
