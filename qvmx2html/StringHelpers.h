#pragma once

// Byte-string helpers of the page generator. Its wide strings carry one byte per
// element; they are a holding form for byte strings, never a character-set conversion.

#include <cstdint>
#include <exception>
#include <string>

/// The code page the program hands to encodeString and decodeString (UTF-8's number); it has
/// no effect on the conversion and stands here once.
inline constexpr std::int32_t kCodePage = 65001;

/// One element per byte, the byte read as a signed 8-bit value (0x80..0xFF become negative).
/// `codePage` is accepted for the callers' sake and has no effect.
std::wstring encodeString(const std::string& text, std::int32_t codePage);
/// One byte per element: its low 8 bits. Undoes encodeString exactly.
std::string decodeString(const std::wstring& text, std::int32_t codePage);

/// Everything after the last "." of the whole path, A-Z lower-cased; empty without a dot.
std::wstring getFileExt(const std::wstring& path);

/// Replaces the first occurrence of `from`; false when there is none.
bool replace(std::wstring& text, const std::wstring& from, const std::wstring& to);
/// Replaces every occurrence of a non-empty `from`, never searching inserted text again.
void replaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to);

/// The byte string with its ASCII letters lower-cased; other bytes unchanged.
std::string asciiLower(std::string text);

/// The text of a caught exception: what() of a std::exception, "Unknown error" for anything else.
std::string exceptionText(const std::exception_ptr& error);
