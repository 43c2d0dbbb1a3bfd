#pragma once

#include <string>
#include <string_view>

/// The Unicode code point of a code-page-1252 byte. The five bytes the code
/// page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1
/// control of the same number, as Windows itself decodes them.
char32_t Cp1252ToUnicode(unsigned char byte);

/// The bytes of a PDF text string that reads as the code-page-1252 `text`:
/// the bytes themselves when none is above 0x7F (ASCII reads the same in
/// PDFDocEncoding), else the byte-order mark FE FF and UTF-16BE. PDFDocEncoding
/// differs from code page 1252 in most of 0x80-0x9F (the euro sign among them),
/// so a plain string would show other characters there.
std::string PdfTextString(std::string_view text);
