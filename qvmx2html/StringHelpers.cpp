/*
 * Byte strings are widened to one element per byte and narrowed back by low byte. Small search,
 * case and error-text helpers work on those strings. None of them depends on a locale or on the
 * code page argument.
 */
#include "StringHelpers.h"

std::wstring encodeString(const std::string& text, std::int32_t /*codePage*/)
{
    std::wstring wide;
    wide.reserve(text.size());
    for (char byte : text)
        wide.push_back(static_cast<wchar_t>(static_cast<std::int8_t>(byte)));
    return wide;
}

std::string decodeString(const std::wstring& text, std::int32_t /*codePage*/)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (wchar_t element : text)
        bytes.push_back(static_cast<char>(static_cast<std::uint32_t>(element) & 0xFFu));
    return bytes;
}

namespace {

wchar_t asciiLowerElement(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

} // namespace

std::wstring getFileExt(const std::wstring& path)
{
    const auto dot = path.rfind(L'.');
    if (dot == std::wstring::npos)
        return {};
    std::wstring ext = path.substr(dot + 1);
    for (wchar_t& c : ext)
        c = asciiLowerElement(c);
    return ext;
}

bool replace(std::wstring& text, const std::wstring& from, const std::wstring& to)
{
    const auto at = text.find(from);
    if (at == std::wstring::npos)
        return false;
    text.replace(at, from.size(), to);
    return true;
}

void replaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to)
{
    if (from.empty())
        return;
    // Searching resumes after the inserted text, so a `to` containing `from` cannot loop:
    // replacing "a" with "aa" in "aa" gives "aaaa".
    for (auto at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string asciiLower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string exceptionText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}
