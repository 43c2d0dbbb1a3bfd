#pragma once

// Reading the report writer's PDF back with libqpdf, for the composer and the program tests.

#include <filesystem>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace testsupport {

/// The written report, opened with libqpdf.
struct Report
{
    explicit Report(const std::filesystem::path& path);
    QPDF pdf;
    QPDFObjectHandle page;        // the only page
    QPDFObjectHandle annotation;  // the 3D annotation, null when there is none
    /// The rectangle of the 3D annotation as left, bottom, right, top.
    std::vector<double> rect() const;
    /// The page's content stream, decoded.
    std::string content();
};

/// The numbers of a PDF array.
std::vector<double> Numbers(QPDFObjectHandle array);

} // namespace testsupport
