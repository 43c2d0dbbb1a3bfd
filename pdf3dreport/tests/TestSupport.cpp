/*
 * Opens a written report with libqpdf, insists on a single page and picks out that page's 3D
 * annotation. Tests can then read the annotation's rectangle and the page's decoded drawing text.
 * Numbers turns a PDF array of numbers into doubles.
 */
#include "TestSupport.h"

#include <stdexcept>

namespace testsupport {

Report::Report(const std::filesystem::path& path)
{
    pdf.processFile(path.c_str());
    const auto pages = pdf.getAllPages();
    // Any other page count throws, so every later lookup works on the one page the report writer
    // produced.
    if (pages.size() != 1)
        throw std::runtime_error("the report must have exactly one page");
    page = pages.front();
    auto annots = page.getKey("/Annots");
    if (annots.isArray()) {
        // When several annotations have subtype /3D, the last one wins; when none has, annotation
        // stays a default handle.
        for (auto& annot : annots.getArrayAsVector())
            if (annot.getKey("/Subtype").isName() && annot.getKey("/Subtype").getName() == "/3D")
                annotation = annot;
    }
}

std::vector<double> Report::rect() const
{
    QPDFObjectHandle annot = annotation;
    return Numbers(annot.getKey("/Rect"));
}

std::vector<double> Numbers(QPDFObjectHandle array)
{
    std::vector<double> numbers;
    for (auto& item : array.getArrayAsVector())
        numbers.push_back(item.getNumericValue());
    return numbers;
}

std::string Report::content()
{
    auto contents = page.getKey("/Contents");
    std::string text;
    // /Contents may be one stream or an array of streams, and either form is handled; array parts
    // are decoded fully (qpdf_dl_all) and joined in order into one text.
    for (auto& stream : contents.isArray() ? contents.getArrayAsVector() : std::vector{contents}) {
        auto data = stream.getStreamData(qpdf_dl_all);
        text.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    }
    return text;
}

} // namespace testsupport
