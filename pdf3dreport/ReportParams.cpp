#include "ReportParams.h"

#include <cctype>

#include "CombineArrContents.h"
#include "TokenReader.h"

namespace {

// Reads the fields of the parameter file with the conversions of the file's
// format and keeps track of whether reading can still make progress.
class ParamScanner
{
public:
    explicit ParamScanner(FILE* file) : m_file(file) {}

    /// False once the file is exhausted or a conversion failed without
    /// consuming anything (the same conversion would fail forever).
    bool CanProgress() const { return !m_stalled; }

    /// "%f": the value is left unchanged when the field does not parse.
    bool ReadFloat(float& value)
    {
        return Convert([&] { return std::fscanf(m_file, "%f", &value); });
    }
    /// "%d": the value is left unchanged when the field does not parse.
    bool ReadInt(int& value)
    {
        return Convert([&] { return std::fscanf(m_file, "%d", &value); });
    }

    /// "%s" limited to 1023 bytes; the rest of a longer token is consumed.
    bool ReadToken(std::string& token)
    {
        // A token fails to read only where the input ends.
        return Convert([&] { return ::ReadToken(m_file, token) ? 1 : EOF; });
    }

    /// The "\n" of "%f\n" and "%d\n": skips every whitespace byte that follows.
    void SkipWhitespace()
    {
        int c;
        while ((c = std::fgetc(m_file)) != EOF && std::isspace(c))
            ;
        if (c != EOF)
            std::ungetc(c, m_file);
        else
            m_stalled = true;
    }

    /// One raw line; false (and nothing kept) when the file has no byte left.
    bool ReadRawLine(std::string& line)
    {
        if (m_stalled)
            return false;
        int c = std::fgetc(m_file);
        if (c == EOF) {
            m_stalled = true;
            return false;
        }
        std::ungetc(c, m_file);
        line = ReadLine(m_file);
        return true;
    }

private:
    // `scan` makes one fscanf conversion; the format stays beside its argument so that
    // the compiler checks the pair.
    template <typename Scan>
    bool Convert(Scan scan)
    {
        if (m_stalled)
            return false;
        const long before = std::ftell(m_file);
        const int converted = scan();
        if (converted == 1)
            return true;
        if (converted == EOF || std::ftell(m_file) == before)
            m_stalled = true;
        return false;
    }

    FILE* m_file;
    bool m_stalled = false;
};

// The counts of one result block. A count that does not parse keeps the
// previous block's value, as the host's files have always been read.
struct BlockCounts
{
    int colors = 0;  // K
    int labels = 0;  // M
    int results = 0; // L
    int frames = 0;  // P
};

void ReadBlock(ParamScanner& in, ReportParams& params, BlockCounts& counts)
{
    in.ReadInt(counts.colors);
    std::vector<float> colors;
    float component = 0.0f;
    for (long long i = 0; i < 3LL * counts.colors && in.CanProgress(); ++i) {
        in.ReadFloat(component);
        if (in.CanProgress())
            colors.push_back(component);
    }
    colors.resize(colors.size() - colors.size() % 3); // whole colours only
    params.legendColors.push_back(std::move(colors));

    in.ReadInt(counts.labels);
    std::vector<std::string> labels;
    std::string label;
    for (int i = 0; i < counts.labels && in.ReadToken(label); ++i)
        labels.push_back(label);
    params.legendLabels.push_back(std::move(labels));

    in.ReadInt(counts.results);
    in.SkipWhitespace();
    std::vector<std::string> results;
    std::string line;
    for (int i = 0; i < counts.results && in.ReadRawLine(line); ++i)
        results.push_back(line);
    params.resultLines.push_back(results);

    in.ReadInt(counts.frames);
    in.SkipWhitespace();
    std::vector<std::string> rows;
    if (counts.frames == 0) {
        std::string row;
        for (const auto& result : results)
            row += result + "  ";
        rows.push_back(std::move(row));
    } else {
        std::vector<std::string> entries = std::move(results);
        for (int i = 0; i < counts.frames && in.ReadRawLine(line); ++i)
            entries.push_back(line);
        CombineArrContents(entries, rows, 4, true);
    }
    params.frameRows.push_back(std::move(rows));
}

} // namespace

std::string ReadLine(FILE* file)
{
    char buffer[kFieldBytes] = {};
    int used = 0;
    int c;
    while ((c = std::fgetc(file)) != EOF && c != '\n')
        if (used < kFieldBytes - 1)
            buffer[used++] = static_cast<char>(c);
    return std::string(buffer); // a NUL inside the line ends its text
}

ReportParams ReadReportParams(FILE* file)
{
    ReportParams params;
    ParamScanner in(file);

    params.modelName = ReadLine(file);
    float unused = 0.0f;
    for (int i = 0; i < 8; ++i)
        in.ReadFloat(unused);
    in.SkipWhitespace();
    params.fontName = ReadLine(file);
    in.ReadFloat(params.fontSize);
    // The run truncates the size to an int: NaN and sizes no int holds count as unreadable.
    if (!(params.fontSize >= -2147483648.0f && params.fontSize < 2147483648.0f))
        params.fontSize = 10.0f;
    int blocks = 0;
    in.ReadInt(blocks);

    BlockCounts counts;
    for (int b = 0; b < blocks && in.CanProgress(); ++b)
        ReadBlock(in, params, counts);
    return params;
}
