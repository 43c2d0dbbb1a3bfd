#pragma once

#include <cstdio>
#include <string>

/// Room for the longest text the report's input files keep in one field: 1023
/// bytes and the terminating zero.
inline constexpr int kFieldBytes = 1024;

/// Reads one whitespace-delimited token as "%s" does, leading whitespace
/// skipped. At most 1023 bytes are kept; the rest of a longer token is consumed
/// and dropped, so that it does not become the next item. A NUL inside the
/// token ends its text. False, with `token` unchanged, when the input ends
/// before a token.
bool ReadToken(std::FILE* file, std::string& token);
