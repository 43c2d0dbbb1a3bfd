// Fuzz entry for the tokenizer and the loader. The input is first tokenized whole (NULs
// included); then it is split at its NUL bytes into templates named "main", "f1", "f2", ...
// which are loaded (includes, blocks across files, cycles), given values and rendered.
#include "FuzzRequire.h"
#include "Loader.h"
#include "OutputString.h"
#include "Template.h"
#include "Tokenizer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace {

using namespace QV::Template;

using qv_fuzz::require;

class PiecesLoader : public Loader {
public:
    std::map<std::string, std::string, std::less<>> files;

    TextBuffer load(const char* name) override
    {
        const auto found = files.find(std::string_view(name));
        return makeTextBuffer(found == files.end() ? std::string_view() : std::string_view(found->second));
    }

    TextBuffer load(const wchar_t* name) override
    {
        std::string narrow;
        for (; *name; ++name)
            narrow.push_back(static_cast<char>(*name));
        return load(narrow.c_str());
    }
};

/// Tokens must give back the text up to its first NUL, with no empty or adjacent text runs.
void checkTokens(std::string_view input)
{
    const std::string_view text = input.substr(0, std::min(input.find('\0'), input.size()));
    Tokenizer tokenizer(makeTextBuffer(input.substr(0, text.size())));
    std::string joined;
    bool lastWasText = false;
    for (Token token = tokenizer.next(); token.type != TokenEnd; token = tokenizer.next()) {
        require(joined.size() < text.size());
        switch (token.type) {
        case TokenText:
            require(!token.value.empty() && !lastWasText);
            joined += token.value;
            break;
        case TokenBlock: joined += "{% block " + token.value + " %}"; break;
        case TokenEndBlock: require(token.value.empty()); joined += "{% endblock %}"; break;
        case TokenInclude: joined += "{% include " + token.value + " %}"; break;
        case TokenProperty: joined += "{{ " + token.value + " }}"; break;
        case TokenEnd: break;
        }
        lastWasText = token.type == TokenText;
    }
    require(joined == text);
    require(tokenizer.next().type == TokenEnd);
}

void renderBothWays(const Template& root)
{
    OutputLength length;
    root.render(length);
    OutputString page;
    root.render(page);
    require(page.text().size() == length.length());
}

void checkLoading(std::string_view input)
{
    PiecesLoader loader;
    std::size_t index = 0;
    for (std::size_t start = 0; start <= input.size() && index < 8; ++index) {
        const std::size_t end = std::min(input.find('\0', start), input.size());
        std::string name = index == 0 ? std::string("main") : std::string("f").append(std::to_string(index));
        loader.files[std::move(name)] = std::string(input.substr(start, end - start));
        start = end + 1;
    }

    Template root(loader);
    root.load(L"main");
    root.load("main");
    root.set("v", "value");
    root.set("f1", std::string(64, 'q'));
    renderBothWays(root);

    // Every block at the root is repeated once, reached directly: looking each up by name
    // would repeat the first of many twins over and over.
    for (const auto& fragment : root.fragments()) {
        auto* found = dynamic_cast<Block*>(fragment.get());
        if (!found)
            continue;
        Block& block = *found;
        block.set("v", "in block");
        block.repeat(2);
        block[1].set("v", "second");
        for (const auto& inner : block[0].fragments())
            if (const auto* nested = dynamic_cast<const Block*>(inner.get()))
                block[0].block(nested->name()).disable();
    }
    renderBothWays(root);
    try {
        root.block("b").disable();
    } catch (int absent) {
        require(absent == 0);
    }
    renderBothWays(root);
    root.clear();
    OutputString empty;
    root.render(empty);
    require(empty.text().empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    checkTokens(input);
    checkLoading(input);
    return 0;
}
