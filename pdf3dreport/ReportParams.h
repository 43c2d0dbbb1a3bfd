#pragma once

#include <cstdio>
#include <string>
#include <vector>

/// What the report parameter file tells the composer: one entry per result
/// block in each of the four lists, in block order.
struct ReportParams
{
    std::string modelName;
    std::string fontName;
    float fontSize = 10.0f; // kept when the size does not parse or no int holds it
    std::vector<std::vector<float>> legendColors;        // 3 floats per colour, top first
    std::vector<std::vector<std::string>> legendLabels;  // top first
    std::vector<std::vector<std::string>> resultLines;
    std::vector<std::vector<std::string>> frameRows;
};

/// One raw line: the bytes up to the next line feed, which is consumed and not
/// kept (a carriage return before it stays). At most 1023 bytes are kept, the
/// rest of a longer line is consumed; a NUL ends the kept text.
std::string ReadLine(FILE* file);

/// Reads the parameter file from its current position up to the end of its
/// last result block. Work and memory stay proportional to the file's size:
/// counted reads stop at end of file or where a field cannot be read at all.
ReportParams ReadReportParams(FILE* file);
