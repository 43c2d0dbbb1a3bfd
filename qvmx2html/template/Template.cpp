#include "Template.h"

#include "Loader.h"
#include "Property.h"
#include "Text.h"
#include "Tokenizer.h"

#include <utility>

namespace QV::Template {

namespace {

/// Keeps a tokenizer on the shared stack for as long as its file is being read.
class StackEntry {
public:
    StackEntry(std::vector<Tokenizer*>& stack, Tokenizer& tokenizer) : stack(stack) { stack.push_back(&tokenizer); }
    ~StackEntry() { stack.pop_back(); }
    StackEntry(const StackEntry&) = delete;
    StackEntry& operator=(const StackEntry&) = delete;

private:
    std::vector<Tokenizer*>& stack;
};

} // namespace

Template::Template(Loader& loader) : Block("main"), loader(loader) {}

void Template::load(const char* name)
{
    loadFrom(name);
}

void Template::load(const wchar_t* name)
{
    loadFrom(name);
}

template <typename Char>
void Template::loadFrom(const Char* name)
{
    clear();
    includeCount = 0;
    droppedBlocks = 0;
    std::vector<Tokenizer*> tokenizers;
    std::vector<Node*> nodes{this};
    load_recursive(name, tokenizers, nodes);
}

void Template::load_recursive(const char* name, std::vector<Tokenizer*>& tokenizers, std::vector<Node*>& nodes)
{
    read(loader.load(name), tokenizers, nodes);
}

void Template::load_recursive(const wchar_t* name, std::vector<Tokenizer*>& tokenizers, std::vector<Node*>& nodes)
{
    read(loader.load(name), tokenizers, nodes);
}

void Template::read(TextBuffer text, std::vector<Tokenizer*>& tokenizers, std::vector<Node*>& nodes)
{
    if (nodes.empty())
        nodes.push_back(this);
    Tokenizer tokenizer(std::move(text));
    const StackEntry entry(tokenizers, tokenizer);

    for (Token token = tokenizer.next(); token.type != TokenEnd; token = tokenizer.next()) {
        Node& target = *nodes.back();
        switch (token.type) {
        case TokenText:
            target.append(std::make_unique<Text>(std::move(token.value)));
            break;
        case TokenProperty:
            target.append(std::make_unique<Property>(std::move(token.value)));
            break;
        case TokenBlock:
            if (nodes.size() > maxBlockDepth) {
                ++droppedBlocks;
                break;
            }
            nodes.push_back(static_cast<Node*>(&target.append(std::make_unique<Block>(std::move(token.value)))));
            break;
        case TokenEndBlock:
            // The end tag of a dropped block closes nothing; one with no block open would take
            // the root away: ignore it.
            if (droppedBlocks > 0)
                --droppedBlocks;
            else if (nodes.size() > 1)
                nodes.pop_back();
            break;
        case TokenInclude:
            // Past these limits an include is dropped, which ends include cycles and
            // keeps a template that includes files many times over from loading without end.
            if (tokenizers.size() < maxIncludeDepth && includeCount < maxIncludes) {
                ++includeCount;
                load_recursive(token.value.c_str(), tokenizers, nodes);
            }
            break;
        case TokenEnd:
            break;
        }
    }
}

void Template::render(Output& output) const
{
    renderFragments(output);
}

void Template::clear()
{
    clearFragments();
    clearCopies();
    static_cast<Dictionary&>(*this) = Dictionary();
}

} // namespace QV::Template
