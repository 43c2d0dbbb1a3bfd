// The written report as readers that nobody here wrote see it: poppler's pdfinfo, pdftotext
// and pdftoppm, mupdf's mutool and qpdf, each run on the PDF the built program wrote.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <ctime>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ProgramRunner.h"
#include "ReportInputs.h"
#include "RowName.h"
#include "ScratchFiles.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReportInputs;

// A reader missing from the machine skips its test; `make deps` installs them all.
#define REQUIRE_TOOL(path)                                                                                   \
    if (!fs::exists(path))                                                                                   \
    GTEST_SKIP() << (path) << " is not installed (make deps installs it)"

std::string Example(const char* name)
{
    return qv_testing::readFile(fs::path(PDF3DREPORT_EXAMPLES) / name);
}

// A parameter file in code page 1252, the host's: the model name, legend labels, result and
// frame lines carry the symbols of engineering units and of European names.
const std::string kSymbolParams = "Mod\xE8le Gr\xF6\xDF" "e \xD8" "12\n"
                                  "0 0 0 0 0 0 0 0\nHelvetica\n10\n1\n"
                                  "2\n0 0 1 1 0 0\n"
                                  "3\n20\xB0" "C 5\xB5m 10\xB3\n"
                                  "2\nArea mm\xB2 \xB1" "5%\nPrice 3\x80 caf\xE9 \xFC" "ber 2\xD7" "3\n"
                                  "1\nFrame \xE9t\xE9\n";
// Two views, each with labels.
const std::string kTwoViews = "2\nTop 0 0 0 0 0 1 100 0\n2\n7 1 2 3 4 5 6 Max\n8 0 0 0 9 9 9 Min 0.0\n"
                              "Side 1 2 3 -1 0 0 50.5 30\n1\n7 0 0 0 30 30 30 Corner\n";

// Runs the program on the inputs; the report must have been written without a message.
void WriteReport(const ReportInputs& in)
{
    const auto result = in.Run();
    ASSERT_EQ(result.status, 1);
    ASSERT_EQ(result.out, "");
    ASSERT_TRUE(fs::exists(in.pdf));
}

qv_testing::RunResult Tool(const std::string& tool, std::vector<std::string> args)
{
    args.insert(args.begin(), tool);
    return qv_testing::run(tool, args);
}

TEST(RealReaders, PdftotextShowsEveryCodePage1252SymbolAsWritten)
{
    REQUIRE_TOOL("/usr/bin/pdftotext");
    ReportInputs in(kSymbolParams);
    WriteReport(in);
    const auto text = Tool("/usr/bin/pdftotext", {"-enc", "UTF-8", in.pdf, "-"});
    ASSERT_EQ(text.status, 0) << text.err;
    for (const char* expected : {"Created from Quorvix model Mod\u00E8le Gr\u00F6\u00DFe \u00D812", "20\u00B0C",
                                 "5\u00B5m", "10\u00B3", "Area mm\u00B2 \u00B15%",
                                 "Price 3\u20AC caf\u00E9 \u00FCber 2\u00D73", "Frame \u00E9t\u00E9"})
        EXPECT_NE(text.out.find(expected), std::string::npos) << expected << " missing from:\n" << text.out;
}

// mupdf prints this line for every file on Debian 12; nothing else may appear.
std::string WithoutIccNotice(const std::string& messages)
{
    std::istringstream lines(messages);
    std::string kept;
    for (std::string line; std::getline(lines, line);)
        if (line != "warning: ICC support is not available")
            kept += line + "\n";
    return kept;
}

TEST(RealReaders, MutoolDrawsTheReportWithoutErrorsOrWarnings)
{
    REQUIRE_TOOL("/usr/bin/mutool");
    struct Case
    {
        const char* what;
        std::string params;
        std::string views;
    };
    for (const Case& c : {Case{"example report", Example("report_params.txt"), Example("views.txt")},
                          Case{"two views with labels, code page 1252", kSymbolParams, kTwoViews}}) {
        ReportInputs in(c.params, c.views);
        WriteReport(in);
        const auto draw = Tool("/usr/bin/mutool", {"draw", "-q", "-r", "20", "-o", in.dir / "page.png", in.pdf});
        EXPECT_EQ(draw.status, 0) << c.what;
        EXPECT_EQ(WithoutIccNotice(draw.err + draw.out), "") << c.what;
    }
}

// A grey-scale picture of pdftoppm's PGM output.
struct GreyImage
{
    explicit GreyImage(const std::string& pgm)
    {
        std::istringstream in(pgm);
        std::string magic;
        int depth = 0;
        in >> magic >> width >> height >> depth;
        in.get(); // the one whitespace byte before the pixels
        if (magic != "P5" || depth != 255 || width <= 0 || height <= 0)
            return;
        pixels = pgm.substr(static_cast<std::size_t>(in.tellg()));
    }
    unsigned char at(int x, int y) const
    {
        return static_cast<unsigned char>(pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                                 static_cast<std::size_t>(x)]);
    }
    int width = 0;
    int height = 0;
    std::string pixels;
};

TEST(RealReaders, PdftoppmPaintsTheWholeAreaWhereTheModelStands)
{
    REQUIRE_TOOL("/usr/bin/pdftoppm");
    ReportInputs in(Example("report_params.txt"), Example("views.txt"));
    WriteReport(in);
    const auto rect = testsupport::Report(in.pdf).rect();
    ASSERT_EQ(rect.size(), 4u);
    constexpr int kDpi = 36;
    const auto render = Tool("/usr/bin/pdftoppm", {"-r", std::to_string(kDpi), "-gray", "-singlefile", in.pdf,
                                                   in.dir / "page"});
    ASSERT_EQ(render.status, 0) << render.err;
    const GreyImage image(qv_testing::readFile(in.dir / "page.pgm"));
    ASSERT_EQ(image.pixels.size(), static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));

    // The annotation's area, a few pixels inside its edges, in image rows from the top.
    const double scale = kDpi / 72.0;
    const int left = static_cast<int>(rect[0] * scale) + 3;
    const int right = static_cast<int>(rect[2] * scale) - 3;
    const int top = static_cast<int>((700 - rect[3]) * scale) + 3;
    const int bottom = static_cast<int>((700 - rect[1]) * scale) - 3;
    ASSERT_TRUE(left < right && top < bottom && right <= image.width && bottom <= image.height);
    long painted = 0;
    long area = 0;
    unsigned char darkest = 255;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            ++area;
            painted += image.at(x, y) < 255;
            darkest = std::min(darkest, image.at(x, y));
        }
    EXPECT_GT(painted, area * 9 / 10) << "the poster fills the annotation's area";
    EXPECT_LT(darkest, 160) << "and shows more than its background";
}

TEST(RealReaders, QpdfFindsAPdf17WithTyped3DViewsAndAPrintableAppearance)
{
    REQUIRE_TOOL("/usr/bin/qpdf");
    ReportInputs in(Example("report_params.txt"), Example("views.txt"));
    WriteReport(in);
    const auto check = Tool("/usr/bin/qpdf", {"--check", in.pdf});
    EXPECT_EQ(check.status, 0) << check.out << check.err;

    testsupport::Report report(in.pdf);
    EXPECT_EQ(report.pdf.getPDFVersion(), "1.7");
    ASSERT_TRUE(report.annotation.isDictionary());
    EXPECT_EQ(report.annotation.getKey("/F").getIntValue(), 4);

    auto views = report.annotation.getKey("/3DD").getDict().getKey("/VA");
    ASSERT_TRUE(views.isArray());
    ASSERT_EQ(views.getArrayNItems(), 2);
    for (auto& view : views.getArrayAsVector()) {
        EXPECT_EQ(view.getKey("/Type").getName(), "/3DView");
        EXPECT_FALSE(view.hasKey("/TYPE"));
    }

    auto appearance = report.annotation.getKey("/AP").getKey("/N");
    ASSERT_TRUE(appearance.isStream());
    auto form = appearance.getDict();
    EXPECT_EQ(form.getKey("/Subtype").getName(), "/Form");
    const auto rect = report.rect();
    const auto box = testsupport::Numbers(form.getKey("/BBox"));
    ASSERT_EQ(box.size(), 4u);
    const double size[4] = {0, 0, rect[2] - rect[0], rect[3] - rect[1]};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(box[i], size[i], 0.01) << "the form is the annotation's size";
    EXPECT_EQ(form.getKey("/Resources").getKey("/Font").getKey("/F1").getKey("/BaseFont").getName(), "/Helvetica");

    // The poster: a compressed picture of at least 2 pixels per point, the note below it.
    auto image = form.getKey("/Resources").getKey("/XObject").getKey("/Im1");
    ASSERT_TRUE(image.isStream());
    EXPECT_EQ(image.getDict().getKey("/Subtype").getName(), "/Image");
    auto filter = image.getDict().getKey("/Filter");
    EXPECT_EQ((filter.isArray() ? filter.getArrayItem(0) : filter).getName(), "/FlateDecode");
    EXPECT_GE(image.getDict().getKey("/Width").getIntValue(), 2 * static_cast<long long>(size[2]));
    EXPECT_GE(image.getDict().getKey("/Height").getIntValue(), 2 * static_cast<long long>(size[3]));
    auto data = appearance.getStreamData(qpdf_dl_all);
    const std::string content(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    EXPECT_NE(content.find("/Im1 Do"), std::string::npos) << content;
    EXPECT_NE(content.find("(3D model: click to activate in a PDF reader with 3D support) Tj"), std::string::npos)
        << content;
}

// A parameter file with no result block, for the model `name` (code page 1252).
std::string NamedModel(const std::string& name)
{
    return name + "\n0 0 0 0 0 0 0 0\nHelvetica\n10\n0\n";
}

// The value pdfinfo gives for `key`, as it prints it.
std::string InfoValue(const std::string& info, const std::string& key)
{
    const std::regex line("(^|\n)" + key + ": *([^\n]*)");
    std::smatch match;
    return std::regex_search(info, match, line) ? match[2].str() : "(" + key + " missing)";
}

// Seconds since the epoch of pdfinfo's ISO date ("2026-12-13T12:34:23+05:30", "…Z"), and
// its offset east of UTC in seconds; nullopt for another shape.
std::optional<std::pair<std::time_t, long>> IsoDate(const std::string& text)
{
    const std::regex iso(R"((\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)(Z|([+-])(\d\d):(\d\d)))");
    std::smatch m;
    if (!std::regex_match(text, m, iso))
        return std::nullopt;
    std::tm fields = {};
    fields.tm_year = std::stoi(m[1]) - 1900;
    fields.tm_mon = std::stoi(m[2]) - 1;
    fields.tm_mday = std::stoi(m[3]);
    fields.tm_hour = std::stoi(m[4]);
    fields.tm_min = std::stoi(m[5]);
    fields.tm_sec = std::stoi(m[6]);
    long offset = 0;
    if (m[7] != "Z")
        offset = (m[8] == "-" ? -1 : 1) * (std::stol(m[9]) * 3600 + std::stol(m[10]) * 60);
    return std::pair{::timegm(&fields) - offset, offset};
}

struct TitleCase
{
    const char* what;
    std::string name;  // code page 1252
    std::string title; // UTF-8
};

void PrintTo(const TitleCase& c, std::ostream* os)
{
    *os << c.what;
}

class DocumentInformation : public testing::TestWithParam<TitleCase>
{};

// The title readers show for the report is the model's name, the creator the program, and
// both dates the local time of the run with its offset.
TEST_P(DocumentInformation, NamesTheModelTheProgramAndTheTimeOfTheRun)
{
    REQUIRE_TOOL("/usr/bin/pdfinfo");
    const TitleCase& c = GetParam();
    ReportInputs in(NamedModel(c.name));
    const std::time_t before = std::time(nullptr);
    WriteReport(in);
    const std::time_t after = std::time(nullptr);
    const auto info = Tool("/usr/bin/pdfinfo", {"-enc", "UTF-8", "-isodates", in.pdf});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(InfoValue(info.out, "Title"), c.title);
    EXPECT_EQ(InfoValue(info.out, "Creator"), "pdf3dreport");
    for (const char* key : {"CreationDate", "ModDate"}) {
        const auto date = IsoDate(InfoValue(info.out, key));
        ASSERT_TRUE(date) << key << ": " << InfoValue(info.out, key);
        EXPECT_TRUE(before <= date->first && date->first <= after) << key;
        std::tm local = {};
        ::localtime_r(&date->first, &local);
        EXPECT_EQ(date->second, local.tm_gmtoff) << key << " carries the local offset";
    }

    // A plain string for an ASCII name, as before; the annotation's text names the model.
    testsupport::Report report(in.pdf);
    const std::string raw = report.pdf.getTrailer().getKey("/Info").getKey("/Title").getStringValue();
    EXPECT_EQ(raw.rfind("\xFE\xFF", 0) == 0, raw != c.title) << "UTF-16 only where a byte is above 0x7F";
    EXPECT_EQ(report.annotation.getKey("/Contents").getUTF8Value(), "3D model: " + c.title);
}

INSTANTIATE_TEST_SUITE_P(
    RealReaders, DocumentInformation,
    testing::Values(TitleCase{"ascii name", "Bracket assembly", "Bracket assembly"},
                    TitleCase{"name with the carriage return of a CRLF line", "Bracket assembly\r",
                              "Bracket assembly"},
                    TitleCase{"code page 1252 name", "\x84Gr\xF6\xDF" "e\x93 3\x80 \x81\x9F \xB0" "C",
                              "\u201EGr\u00F6\u00DFe\u201C 3\u20AC \u0081\u0178 \u00B0C"}),
    qv_testing::RowName{});

// One word of pdftotext's -bbox output: its box in units from the page's top left.
struct Word
{
    double xMin, yMin, xMax, yMax;
    std::string text;
};

std::vector<Word> Words(const std::string& bbox)
{
    const std::regex word(R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">)re"
                          R"re(([^<]*)</word>)re");
    std::vector<Word> words;
    for (std::sregex_iterator m(bbox.begin(), bbox.end(), word), end; m != end; ++m)
        words.push_back(Word{std::stod((*m)[1]), std::stod((*m)[2]), std::stod((*m)[3]), std::stod((*m)[4]),
                             (*m)[5].str()});
    return words;
}

// The words' texts line by line, lines told apart by their top.
std::vector<std::string> Lines(const std::vector<Word>& words)
{
    std::vector<std::string> lines;
    double top = -1;
    for (const auto& w : words) {
        if (lines.empty() || std::abs(w.yMin - top) > 0.5)
            lines.emplace_back();
        else
            lines.back() += " ";
        lines.back() += w.text;
        top = w.yMin;
    }
    return lines;
}

struct LongNameCase
{
    const char* what;
    std::string name;     // code page 1252
    std::string utf8;     // the name as readers show it
    bool fromAThird;      // the footer starts where it always did
    bool cut;             // the footer ends with an ellipsis
};

void PrintTo(const LongNameCase& c, std::ostream* os)
{
    *os << c.what;
}

class LongModelNames : public testing::TestWithParam<LongNameCase>
{};

// However long the model's name, the footer stays between the page's margins (10 and 1090)
// in 4 to 12 points, whole unless at 4, and the panel (of a model with nothing to draw)
// shows the name in at most two lines inside its border.
TEST_P(LongModelNames, StayOnThePageAndInThePanel)
{
    REQUIRE_TOOL("/usr/bin/pdftotext");
    const LongNameCase& c = GetParam();
    ReportInputs in(NamedModel(c.name));
    testsupport::WriteLargeModel(in.model, 4096);
    WriteReport(in);
    const auto bbox = Tool("/usr/bin/pdftotext", {"-enc", "UTF-8", "-bbox", in.pdf, "-"});
    ASSERT_EQ(bbox.status, 0) << bbox.err;
    testsupport::Report report(in.pdf);

    std::vector<Word> footer;
    std::vector<Word> panel;
    const auto rect = report.rect();
    for (const auto& w : Words(bbox.out))
        (w.yMin > 680 ? footer : panel).push_back(w);
    ASSERT_FALSE(footer.empty());
    EXPECT_NEAR(footer.front().xMin, c.fromAThird ? 1100 / 3.0 : 10, 0.01);
    for (const auto& w : footer)
        EXPECT_TRUE(w.xMin >= 10 - 0.01 && w.xMax <= 1090 + 0.01) << w.text << " " << w.xMin << "-" << w.xMax;
    const std::string footerText = Lines(footer).at(0);
    const std::string whole = "Created from Quorvix model " + c.utf8;
    if (c.cut) {
        const std::string kept = footerText.substr(0, footerText.size() - std::string("\u2026").size());
        EXPECT_EQ(footerText.substr(kept.size()), "\u2026");
        EXPECT_EQ(whole.rfind(kept, 0), 0u) << footerText;
        EXPECT_GT(kept.size(), std::string("Created from Quorvix model ").size());
    } else {
        EXPECT_EQ(footerText, whole);
    }
    std::smatch size;
    const std::string content = report.content();
    ASSERT_TRUE(std::regex_search(content, size, std::regex(R"(/F\d+ ([0-9.]+) Tf\nBT\n[0-9.]+ 5 Td)")));
    EXPECT_TRUE(std::stod(size[1]) >= 4 && std::stod(size[1]) <= 12) << size[1];
    EXPECT_EQ(std::stod(size[1]) == 4, c.cut) << "cut only at 4 points";

    // The panel: the name's lines, then the message's.
    const auto lines = Lines(panel);
    const auto message = std::find_if(lines.begin(), lines.end(),
                                      [](const std::string& line) { return line.rfind("3D model: open", 0) == 0; });
    ASSERT_NE(message, lines.end());
    const auto nameLines = message - lines.begin();
    EXPECT_TRUE(nameLines >= 1 && nameLines <= 2) << nameLines << " lines";
    for (const auto& w : panel)
        EXPECT_TRUE(w.xMin >= rect[0] && w.xMax <= rect[2] && w.yMin >= 700 - rect[3] && w.yMax <= 700 - rect[1])
            << w.text << " leaves the panel";
}

// `count` names of "Bracket assembly NNN" joined by blanks.
std::string Assemblies(int count)
{
    std::string name;
    for (int i = 0; i < count; ++i)
        name.append(name.empty() ? "" : " ").append("Bracket assembly ").append(std::to_string(100 + i));
    return name;
}

INSTANTIATE_TEST_SUITE_P(
    RealReaders, LongModelNames,
    testing::Values(LongNameCase{"short name as always", "Bracket assembly", "Bracket assembly", true, false},
                    LongNameCase{"150 characters set smaller from a third", Assemblies(7), Assemblies(7), true, false},
                    LongNameCase{"210 characters set from the margin", Assemblies(10), Assemblies(10), false, false},
                    LongNameCase{"1000 characters cut with an ellipsis", Assemblies(48), Assemblies(48), false, true},
                    LongNameCase{"one word of 300 wide letters", std::string(300, 'W'), std::string(300, 'W'), false,
                                 true},
                    LongNameCase{"code page 1252 letters", "Mod\xE8le " + Assemblies(8) + " 3\x80",
                                 "Mod\u00E8le " + Assemblies(8) + " 3\u20AC", false, false}),
    qv_testing::RowName{});

} // namespace
