/*
 * These tests check how the tokenizer splits template text into text, property, block, end-block
 * and include tokens, followed by an end token that keeps repeating. A tag is recognised only in
 * one exact form: opener, one space, an optional keyword and one space, a name, one space, closer.
 * Names are made of letters, digits, dots and underscores, and may be empty. Anything malformed
 * stays inside a text token exactly as written. Scanning stops at the first NUL, and joining the
 * tokens back into tag form reproduces the input.
 */
#include "Tokenizer.h"

#include "RowName.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace QV::Template {

// gtest finds this overload through the Token's namespace and prints failed tokens as
// Type("value"). The array is indexed by `token.type`, so its order follows the numeric order of
// the token types.
void PrintTo(const Token& token, std::ostream* out)
{
    static const char* const names[] = {"End", "Text", "Block", "EndBlock", "Include", "Property"};
    *out << names[token.type] << "(\"" << token.value << "\")";
}

namespace {

/// Every token up to the end token, checking that the end token then keeps coming.
std::vector<Token> tokenize(const std::string& text)
{
    // `makeTextBuffer` hands the tokenizer its own buffer holding the test text.
    Tokenizer tokenizer(makeTextBuffer(text));
    std::vector<Token> tokens;
    for (Token token = tokenizer.next(); token.type != TokenEnd; token = tokenizer.next()) {
        tokens.push_back(token);
        // This bound stops a tokenizer that never yields the end token from looping forever. For
        // "abc", a fifth non-end token ends the loop with a failure.
        if (tokens.size() > text.size() + 1) {
            ADD_FAILURE() << "no end token for " << text;
            break;
        }
    }
    // The end token must keep coming. Three more calls after the end must each return End with an
    // empty value.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tokenizer.next(), (Token{TokenEnd, ""})) << "after the end of " << text;
    return tokens;
}

// These helpers build expected tokens. End-block and end tokens always carry an empty value.
Token text(std::string value) { return {TokenText, std::move(value)}; }
Token block(std::string name) { return {TokenBlock, std::move(name)}; }
Token endBlock() { return {TokenEndBlock, ""}; }
Token include(std::string name) { return {TokenInclude, std::move(name)}; }
Token property(std::string name) { return {TokenProperty, std::move(name)}; }

struct Case {
    const char* what;
    std::string input;
    std::vector<Token> expected;
};

// Prints only the case's description, so a failing parameter is shown by its label rather than by
// its bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

class TokenizerCases : public testing::TestWithParam<Case> {};

TEST_P(TokenizerCases, SplitsIntoTheExpectedTokens)
{
    EXPECT_EQ(tokenize(GetParam().input), GetParam().expected) << "input: " << GetParam().input;
}

// An empty name needs both spaces around it. "{% block  %}" has two spaces after "block", so it is
// an empty-named block. "{% block %}" has one space, which leaves no room for a name, so it stays
// text.
INSTANTIATE_TEST_SUITE_P(TagForms, TokenizerCases, testing::Values(
    Case{"empty text", "", {}},
    Case{"plain text", "abc", {text("abc")}},
    Case{"property between text", "a{{ x }}b", {text("a"), property("x"), text("b")}},
    Case{"block and end side by side", "{% block rows %}{% endblock %}", {block("rows"), endBlock()}},
    Case{"dotted name", "{{ a.b_1 }}", {property("a.b_1")}},
    Case{"digit name", "{{ 1 }}", {property("1")}},
    Case{"empty property name", "{{  }}", {property("")}},
    Case{"empty block name", "{% block  %}", {block("")}},
    Case{"empty include name", "{% include  %}", {include("")}},
    Case{"include", "x{% include part.html %}y", {text("x"), include("part.html"), text("y")}},
    Case{"no spaces", "{{name}}", {text("{{name}}")}},
    Case{"no space before closer", "{{ name}}", {text("{{ name}}")}},
    Case{"two spaces before name", "{{  name }}", {text("{{  name }}")}},
    Case{"hyphen in name", "{{ a-b }}", {text("{{ a-b }}")}},
    Case{"block without name", "{% block %}", {text("{% block %}")}},
    Case{"extra closing brace", "{{ x }}}", {property("x"), text("}")}},
    Case{"extra opening brace", "{{{ x }}", {text("{"), property("x")}},
    Case{"end tag with no block open", "{% endblock %}", {endBlock()}},
    Case{"non-ASCII letter", "{{ \xC3\xA9 }}", {text("{{ \xC3\xA9 }}")}},
    Case{"unterminated include", "text {% include foo", {text("text {% include foo")}}),
    qv_testing::RowName{});

// These cases cover text that ends mid-tag and tags that fail only at the closer. In "{{ x {{ y
// }}", the failed first tag becomes text up to the next opener, and scanning resumes there, so y
// is still found.
INSTANTIATE_TEST_SUITE_P(ScannerTraps, TokenizerCases, testing::Values(
    Case{"tag at the very end", "abc{{ x }}", {text("abc"), property("x")}},
    Case{"tag at the very start", "{{ x }}abc", {property("x"), text("abc")}},
    Case{"text ends inside a name", "abc{{ x", {text("abc{{ x")}},
    Case{"text ends after the space", "abc{{ x ", {text("abc{{ x ")}},
    Case{"text ends inside the closer", "abc{{ x }", {text("abc{{ x }")}},
    Case{"text ends inside the end tag", "a{% endblock %", {text("a{% endblock %")}},
    Case{"lone brace at the end", "{", {text("{")}},
    Case{"wrong closer for a property", "{{ x %}", {text("{{ x %}")}},
    Case{"wrong closer for a block", "{% block x }}", {text("{% block x }}")}},
    Case{"tab instead of space", "{{\tx }}", {text("{{\tx }}")}},
    Case{"end tag with extra space", "{% endblock  %}", {text("{% endblock  %}")}},
    Case{"end tag with a name", "{% endblock x %}", {text("{% endblock x %}")}},
    Case{"slash in include name", "{% include a/b %}", {text("{% include a/b %}")}},
    Case{"name of dots and digits", "{% block 0.1._ %}", {block("0.1._")}},
    Case{"block named endblock", "{% block endblock %}", {block("endblock")}},
    Case{"broken tag holding a valid one", "{{ x {{ y }}", {text("{{ x "), property("y")}},
    Case{"many braces before a tag", "a{b{{c{{ d }}e", {text("a{b{{c"), property("d"), text("e")}},
    Case{"four tags in a row", "{% block b %}{% include i %}{{ p }}{% endblock %}",
         {block("b"), include("i"), property("p"), endBlock()}},
    Case{"line breaks pass through", "a\n{{ x }}\r\n", {text("a\n"), property("x"), text("\r\n")}}),
    qv_testing::RowName{});

TEST(Tokenizer, StopsAtTheFirstNul)
{
    // `sizeof raw` counts the embedded NUL and the terminating one, so the copy keeps everything
    // after the first NUL.
    const char raw[] = "ab{{ x }}\0{{ y }}tail";
    // The malloc'd block is handed to the TextBuffer and then moved into the tokenizer.
    TextBuffer buffer(static_cast<char*>(std::malloc(sizeof raw)));
    std::memcpy(buffer.get(), raw, sizeof raw);
    Tokenizer tokenizer(std::move(buffer));
    EXPECT_EQ(tokenizer.next(), text("ab"));
    EXPECT_EQ(tokenizer.next(), property("x"));
    // Scanning ends at the embedded NUL, so "{{ y }}tail" never produces a token.
    EXPECT_EQ(tokenizer.next(), (Token{TokenEnd, ""}));
}

// The input mixes valid tags with broken ones such as "{{ {%", "{{{ a }}}" and "{%endblock%}".
// Each broken piece must come back as text for the joined string to match.
TEST(Tokenizer, RejoinedTokensGiveBackTheText)
{
    // Tags come back in their one form, so joining the tokens reproduces the input exactly.
    const std::string input =
        "<html>{% block rows %}<tr>{{ cell.1 }}</tr>{% endblock %}{{ {% include  %}{{{ a }}}"
        "{% block {{ b }} %}}\n{% endblock %}{%endblock%}";
    std::string joined;
    for (const Token& token : tokenize(input)) {
        switch (token.type) {
        case TokenText: joined += token.value; break;
        // Rebuilding each tag in its one accepted form is what makes equality with the input a
        // real test of the split.
        case TokenBlock: joined += "{% block " + token.value + " %}"; break;
        case TokenEndBlock: joined += "{% endblock %}"; break;
        case TokenInclude: joined += "{% include " + token.value + " %}"; break;
        case TokenProperty: joined += "{{ " + token.value + " }}"; break;
        case TokenEnd: break;
        }
    }
    EXPECT_EQ(joined, input);
}

TEST(Tokenizer, LargeTextComesOutAsOneToken)
{
    // 1 MiB of 'x' with a '{' at every 97th position, 10811 braces in all. None of them forms a
    // tag.
    std::string input(1 << 20, 'x');
    for (std::size_t i = 0; i < input.size(); i += 97)
        input[i] = '{';
    const auto tokens = tokenize(input + "{{ v }}");
    // The braces must not split the text: all of it before the property comes out as one text
    // token.
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0], text(input));
    EXPECT_EQ(tokens[1], property("v"));
}

} // namespace
} // namespace QV::Template
