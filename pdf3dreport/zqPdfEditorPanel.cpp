#include "zqPdfEditor.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* kActivateMessage =
    "3D model: open this file in a PDF reader with 3D support and click here to activate it";

// Line pitch as a multiple of the size, and the smallest size still written.
constexpr float kLineSpacing = 1.4f;
constexpr int kSmallestSize = 4;

// A number for the content stream: two decimals and a point whatever the locale.
std::string Number(float value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("0");
}

// A PDF string literal of the bytes: the delimiters escaped, control bytes
// (a carriage return the host left on the model name, say) in octal.
std::string Literal(const std::string& bytes)
{
    std::string literal = "(";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '(' || c == ')' || c == '\\') {
            literal += '\\';
            literal += c;
        } else if (byte < 0x20) {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned>(byte));
            literal += octal;
        } else {
            literal += c;
        }
    }
    return literal + ")";
}

// The words of `text` filled greedily into lines no wider than `maxWidth`; a
// word wider than that stands on a line of its own.
template <typename Measure>
void WrapWords(const std::string& text, float maxWidth, Measure width, std::vector<std::string>& lines)
{
    std::string line;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t blank = text.find(' ', start);
        const std::size_t end = blank == std::string::npos ? text.size() : blank;
        const std::string word = text.substr(start, end - start);
        start = end + 1;
        if (word.empty())
            continue;
        const std::string joined = line.empty() ? word : line + " " + word;
        if (!line.empty() && width(joined) > maxWidth) {
            lines.push_back(line);
            line = word;
        } else {
            line = joined;
        }
    }
    if (!line.empty())
        lines.push_back(line);
}

} // namespace

std::string zqPdfEditor::PanelContent(float width, float height)
{
    // A light panel with a thin border, quiet beside the legends.
    std::string content = "q\n0.94 0.94 0.94 rg\n0 0 " + Number(width) + " " + Number(height) + " re\nf\n";
    if (width > 1 && height > 1)
        content += "0.6 0.6 0.6 RG\n1 w\n0.5 0.5 " + Number(width - 1) + " " + Number(height - 1) + " re\nS\n";

    // The body size, made smaller until every line fits inside the border.
    const float padding = m_fMargin;
    for (int size = m_nFontSize; m_pFont && size >= kSmallestSize; size -= size > 20 ? size / 10 : 1) {
        const float fsize = static_cast<float>(size);
        auto measure = [&](const std::string& text) {
            const HPDF_TextWidth tw = HPDF_Font_TextWidth(m_pFont, reinterpret_cast<const HPDF_BYTE*>(text.data()),
                                                          static_cast<HPDF_UINT>(text.size()));
            return static_cast<float>(tw.width) * fsize / 1000.0f;
        };
        const float maxWidth = width - 2 * padding;
        std::vector<std::string> lines;
        WrapWords(m_sModelName, maxWidth, measure, lines);
        WrapWords(kActivateMessage, maxWidth, measure, lines);
        const float pitch = fsize * kLineSpacing;
        const float blockHeight = static_cast<float>(lines.size()) * pitch;
        bool fits = blockHeight <= height - 2 * padding;
        for (const auto& line : lines)
            fits = fits && measure(line) <= maxWidth;
        if (!fits)
            continue;

        content += "0.25 0.25 0.25 rg\nBT\n/F1 " + std::to_string(size) + " Tf\n";
        // Baselines sit a size below the top of their line, the block centred.
        float baseline = (height + blockHeight) / 2 - (pitch - fsize) / 2 - fsize * 0.8f;
        for (const auto& line : lines) {
            const float x = (width - measure(line)) / 2;
            content += "1 0 0 1 " + Number(x) + " " + Number(baseline) + " Tm\n" + Literal(line) + " Tj\n";
            baseline -= pitch;
        }
        content += "ET\n";
        break;
    }
    return content + "Q\n";
}
