#include "zqPdfEditor.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "Hpdf3DEntries.h"
#include "ReportPoster.h"
#include "TextFit.h"

namespace {

constexpr const char* kActivateMessage =
    "3D model: open this file in a PDF reader with 3D support and click here to activate it";
constexpr const char* kPosterNote = "3D model: click to activate in a PDF reader with 3D support";

// The poster's note: its largest size, and the room around it inside its box.
constexpr int kNoteSize = 7;
constexpr float kNotePadding = 2.0f;

// Line pitch as a multiple of the size, the smallest size still written, and
// the lines the model name may take before the size shrinks.
constexpr float kLineSpacing = 1.4f;
constexpr int kSmallestSize = 4;
constexpr std::size_t kNameLines = 2;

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

// The words of `text` joined by one blank each, as WrapWords sets them.
std::string JoinWords(const std::string& text)
{
    std::vector<std::string> words;
    WrapWords(text, 0, [](const std::string&) { return 1.0f; }, words);
    std::string joined;
    for (const auto& word : words)
        joined += (joined.empty() ? "" : " ") + word;
    return joined;
}

// The model name in two lines broken inside its words where words alone do
// not fit it into two: the first line filled to the width (broken after its
// last blank when it has one), the second holding the rest, cut with
// `ellipsis` when one is given.
template <typename Measure>
std::vector<std::string> TwoLines(const std::string& name, float maxWidth, Measure width, const char* ellipsis)
{
    const std::string text = JoinWords(name);
    std::size_t fit = 0;
    while (fit < text.size() && width(text.substr(0, fit + 1)) <= maxWidth)
        ++fit;
    if (fit < text.size() && text[fit] != ' ') {
        const std::size_t blank = text.rfind(' ', fit);
        if (blank != std::string::npos && blank > 0)
            fit = blank;
    }
    std::vector<std::string> lines{text.substr(0, fit)};
    const std::size_t rest = text.find_first_not_of(' ', fit);
    if (rest != std::string::npos)
        lines.push_back(ellipsis ? CutWithEllipsis(text.substr(rest), maxWidth, width, ellipsis) : text.substr(rest));
    return lines;
}

} // namespace

std::string zqPdfEditor::PanelContent(float width, float height)
{
    // A light panel with a thin border, quiet beside the legends.
    std::string content = "q\n0.94 0.94 0.94 rg\n0 0 " + Number(width) + " " + Number(height) + " re\nf\n";
    if (width > 1 && height > 1)
        content += "0.6 0.6 0.6 RG\n1 w\n0.5 0.5 " + Number(width - 1) + " " + Number(height - 1) + " re\nS\n";

    // The body size, made smaller until every line fits inside the border and
    // the model name takes at most two lines between its words. A name that
    // fits so in no size is broken inside its words, in the largest size its
    // two lines fit, or cut with an ellipsis in the smallest.
    const float padding = m_fMargin;
    const float maxWidth = width - 2 * padding;
    const char* ellipsis = IsSymbolicFont(m_sFontName) ? "..." : "\x85";
    for (const bool insideWords : {false, true}) {
        for (int size = m_nFontSize, next = 0; m_pFont && size >= kSmallestSize; size = next) {
            next = size - (size > 20 ? size / 10 : 1);
            const float fsize = static_cast<float>(size);
            auto measure = [&](const std::string& text) {
                const HPDF_TextWidth tw = HPDF_Font_TextWidth(
                    m_pFont, reinterpret_cast<const HPDF_BYTE*>(text.data()), static_cast<HPDF_UINT>(text.size()));
                return static_cast<float>(tw.width) * fsize / 1000.0f;
            };
            std::vector<std::string> lines;
            if (insideWords)
                lines = TwoLines(m_sModelName, maxWidth, measure, next < kSmallestSize ? ellipsis : nullptr);
            else
                WrapWords(m_sModelName, maxWidth, measure, lines);
            if (lines.size() > kNameLines)
                continue;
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
            return content + "ET\nQ\n";
        }
    }
    return content + "Q\n";
}

std::string zqPdfEditor::PosterContent(float width, float height)
{
    std::string content = "q\n" + Number(width) + " 0 0 " + Number(height) + " 0 0 cm\n/Im1 Do\nQ\n";
    if (!m_pFont)
        return content;
    // The note in the largest size up to kNoteSize that fits the width, on a
    // box of the panel's grey at the bottom edge, centred; none where no size
    // fits or the box would cover more than a quarter of the picture.
    for (int size = kNoteSize; size >= kSmallestSize; --size) {
        const float fsize = static_cast<float>(size);
        const HPDF_TextWidth tw = HPDF_Font_TextWidth(m_pFont, reinterpret_cast<const HPDF_BYTE*>(kPosterNote),
                                                      static_cast<HPDF_UINT>(std::char_traits<char>::length(kPosterNote)));
        const float textWidth = static_cast<float>(tw.width) * fsize / 1000.0f;
        const float boxWidth = textWidth + 2 * kNotePadding;
        const float boxHeight = fsize * 1.2f + kNotePadding;
        if (boxWidth > width || boxHeight > height / 4)
            continue;
        const float left = (width - boxWidth) / 2;
        content += "q\n0.94 0.94 0.94 rg\n" + Number(left) + " 0 " + Number(boxWidth) + " " + Number(boxHeight) +
                   " re\nf\n0.25 0.25 0.25 rg\nBT\n/F1 " + std::to_string(size) + " Tf\n1 0 0 1 " +
                   Number(left + kNotePadding) + " " + Number(kNotePadding + fsize * 0.25f) + " Tm\n" +
                   Literal(kPosterNote) + " Tj\nET\nQ\n";
        break;
    }
    return content;
}

bool zqPdfEditor::SetPosterAppearance(HPDF_Annotation annot, float width, float height)
{
    std::optional<ReportViewCamera> view;
    if (m_pDefaultView) {
        ReportViewCamera camera;
        std::string span;
        if (!Hpdf3DEntries::ViewCameraNumbers(m_pDefaultView, camera.c2w, camera.fieldOfViewDegrees, span))
            return false;
        camera.span = span == "W"     ? ReportViewCamera::Span::Width
                      : span == "H"   ? ReportViewCamera::Span::Height
                      : span == "Max" ? ReportViewCamera::Span::Max
                                      : ReportViewCamera::Span::Min;
        view = camera;
    }
    std::optional<u3d::Image> poster = DrawReportPoster(m_sModelPath, view, width, height);
    if (!poster)
        return false;
    HPDF_Dict image = Hpdf3DEntries::CreateRgbImage(m_pPdf, poster->width, poster->height, poster->rgb.data());
    poster.reset(); // libharu holds its own copy
    if (!image)
        return false;
    return Hpdf3DEntries::SetNormalAppearance(m_pPdf, annot, width, height, PosterContent(width, height), m_pFont,
                                              image) == HPDF_OK;
}
