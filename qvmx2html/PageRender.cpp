#include "PageRender.h"

#include "LoaderFile.h"
#include "OutputString.h"
#include "Template.h"

#include <utility>

std::string renderPage(const std::string& templatePath, std::string&& dataBlock,
                       const std::string& featureEdge, const std::string& encodingBlock)
{
    QV::Template::LoaderFile loader;
    QV::Template::Template page(loader);
    page.load(templatePath.c_str());
    page.set("QVMX", std::move(dataBlock)); // the large text now lives once, in the dictionary
    page.set("FEATUREEDGE", featureEdge);
    page.set("ENCODING", encodingBlock);

    // Rendering into an OutputString sizes the page first, so collecting it
    // never moves hundreds of megabytes.
    QV::Template::OutputString output;
    page.render(output);

    page.set("QVMX", std::string());
    page.clear();
    return output.take();
}
