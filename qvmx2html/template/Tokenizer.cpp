#include "Tokenizer.h"

#include <cstring>
#include <string_view>
#include <utility>

namespace QV::Template {

namespace {

constexpr std::string_view blockOpener = "{% block ";
constexpr std::string_view includeOpener = "{% include ";
constexpr std::string_view propertyOpener = "{{ ";
constexpr std::string_view endBlockTag = "{% endblock %}";

bool isNameChar(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

/// Looks at the text from one position for a single tag form; bounded by the text's end.
class TagMatcher {
public:
    TagMatcher(const char* text, std::int64_t length, std::int64_t position)
        : text(text), length(length), position(position) {}

    bool literal(std::int64_t at, std::string_view expected) const noexcept
    {
        return length - at >= static_cast<std::int64_t>(expected.size())
            && std::memcmp(text + at, expected.data(), expected.size()) == 0;
    }

    /// "opener NAME closer" with NAME of name characters and the single space before the closer.
    /// On success gives the name and the tag's length.
    bool named(std::string_view opener, std::string_view closer, std::string& name, std::int64_t& tagLength) const
    {
        if (!literal(position, opener))
            return false;
        const std::int64_t nameStart = position + static_cast<std::int64_t>(opener.size());
        std::int64_t at = nameStart;
        while (at < length && isNameChar(text[at]))
            ++at;
        if (!literal(at, " ") || !literal(at + 1, closer))
            return false;
        name.assign(text + nameStart, static_cast<std::size_t>(at - nameStart));
        tagLength = at + 1 + static_cast<std::int64_t>(closer.size()) - position;
        return true;
    }

    bool endBlock() const noexcept { return literal(position, endBlockTag); }

private:
    const char* text;
    std::int64_t length;
    std::int64_t position;
};

} // namespace

Tokenizer::Tokenizer(TextBuffer buffer)
    : text(std::move(buffer))
{
    if (!text)
        text = makeTextBuffer({});
    length = static_cast<std::int64_t>(std::strlen(text.get()));
}

Token Tokenizer::next()
{
    if (hasPending) {
        hasPending = false;
        return std::move(pendingToken);
    }
    pendingToken.value.clear();
    pendingToken.type = TokenEnd;
    if (position >= length)
        return pendingToken;

    static const std::int64_t s_endblock_len = static_cast<std::int64_t>(endBlockTag.size());

    const char* const base = text.get();
    const std::int64_t start = position;
    std::int64_t count = 0;
    bool inText = false; // characters of this call went into a text run
    for (;;) {
        const TagMatcher at(base, length, position);
        std::int64_t tagLength = 0;
        bool matched = true;
        if (at.named(blockOpener, "%}", pendingToken.value, tagLength)) {
            pendingToken.type = TokenBlock;
        } else if (at.endBlock()) {
            pendingToken.type = TokenEndBlock;
            tagLength = s_endblock_len;
        } else if (at.named(includeOpener, "%}", pendingToken.value, tagLength)) {
            pendingToken.type = TokenInclude;
        } else if (at.named(propertyOpener, "}}", pendingToken.value, tagLength)) {
            pendingToken.type = TokenProperty;
        } else {
            matched = false;
        }

        if (matched) {
            position += tagLength;
            if (!inText)
                return std::move(pendingToken);
            // The text run before the tag goes first; the tag waits for the next call.
            hasPending = true;
            return Token{TokenText, std::string(base + start, static_cast<std::size_t>(count))};
        }

        // Every tag starts with '{': jump over the plain run in one step.
        const void* brace = std::memchr(base + position + 1, '{', static_cast<std::size_t>(length - position - 1));
        const std::int64_t nextPosition = brace ? static_cast<const char*>(brace) - base : length;
        count += nextPosition - position;
        position = nextPosition;
        inText = true;
        if (position >= length) {
            // The end token (still in pendingToken) follows the last text run.
            hasPending = true;
            return Token{TokenText, std::string(base + start, static_cast<std::size_t>(count))};
        }
    }
}

} // namespace QV::Template
