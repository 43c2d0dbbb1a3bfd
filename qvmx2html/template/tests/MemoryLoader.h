#pragma once

#include "Loader.h"
#include "OutputString.h"
#include "Template.h"

#include <map>
#include <string>
#include <vector>

namespace QV::Template::Testing {

/// Serves templates from memory and remembers every request, with the overload it came through.
class MemoryLoader : public Loader {
public:
    std::map<std::string, std::string> files;
    std::vector<std::string> requests; // "name" for the narrow overload, "wide:name" for the wide one

    TextBuffer load(const char* name) override
    {
        requests.emplace_back(name);
        return serve(name);
    }

    TextBuffer load(const wchar_t* name) override
    {
        std::string narrow;
        for (; *name; ++name)
            narrow.push_back(static_cast<char>(*name));
        requests.push_back("wide:" + narrow);
        return serve(narrow);
    }

private:
    TextBuffer serve(const std::string& name) const
    {
        const auto found = files.find(name);
        return makeTextBuffer(found == files.end() ? std::string() : found->second);
    }
};

/// A template loaded from one in-memory text (plus any files added to `loader` first).
struct LoadedTemplate {
    MemoryLoader loader;
    Template root{loader};

    explicit LoadedTemplate(const std::string& text, std::map<std::string, std::string> more = {})
    {
        loader.files = std::move(more);
        loader.files["main"] = text;
        root.load("main");
    }
};

inline std::string rendered(const Template& root)
{
    OutputString output;
    root.render(output);
    return output.take();
}

} // namespace QV::Template::Testing
