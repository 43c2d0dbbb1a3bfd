#pragma once

#include "Block.h"
#include "TextBuffer.h"

#include <cstddef>
#include <vector>

namespace QV::Template {

class Loader;
class Output;
class Tokenizer;

/// The root of a template tree: a block named "main" that loads itself through a Loader.
class Template : public Block {
public:
    /// Include nesting stops here, so a file including itself cannot recurse without end.
    static constexpr std::size_t maxIncludeDepth = 64;
    /// Includes per load; bounds the work of files that include each other many times over.
    static constexpr std::size_t maxIncludes = 1024;
    /// Blocks nest at most this deep; deeper block tags are dropped (their content stays), so
    /// that rendering, copying and freeing the tree cannot run out of stack.
    static constexpr std::size_t maxBlockDepth = 1024;

    /// `loader` is not owned and must outlive the template.
    explicit Template(Loader& loader);

    /// Replaces the tree (and drops every value) with the named template and its includes.
    void load(const char* name);
    void load(const wchar_t* name);
    /// Reads one template into the node on top of `nodes`; includes go through the narrow name.
    void load_recursive(const char* name, std::vector<Tokenizer*>& tokenizers, std::vector<Node*>& nodes);
    void load_recursive(const wchar_t* name, std::vector<Tokenizer*>& tokenizers, std::vector<Node*>& nodes);

    using Block::render;
    /// Renders the root's fragments with the root's values; its block state plays no part.
    void render(Output& output) const;
    /// Drops every fragment, copy and value.
    void clear();

private:
    template <typename Char>
    void loadFrom(const Char* name);
    void read(TextBuffer text, std::vector<Tokenizer*>& tokenizers, std::vector<Node*>& nodes);

    Loader& loader;
    std::size_t includeCount = 0;
    std::size_t droppedBlocks = 0; // block tags past maxBlockDepth still waiting for their end tag
};

} // namespace QV::Template
