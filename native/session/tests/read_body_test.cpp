/*
 * Checks how the bytes of an answer become the value a page receives: null for an empty body, the
 * parsed value for JSON, and text for anything else. Invalid UTF-8 is replaced before parsing, so
 * the result can be serialised in each case. The last test covers the trimming of white space.
 */
#include <gtest/gtest.h>

#include "bridge/json.hpp"
#include "session/read_body.hpp"
#include "white_space.hpp"

namespace kestrelin::session {
namespace {

using bridge::Json;
using namespace std::string_literals;

TEST(ReadBody, GivesJsonNullOrText) {
    EXPECT_EQ(read_body(""), Json(nullptr));
    EXPECT_EQ(read_body("null"), Json(nullptr));
    EXPECT_EQ(read_body(R"( {"b":1,"a":[true]} )"), Json::parse(R"({"b":1,"a":[true]})"));
    // The keys keep the server's order, b before a, and are not sorted.
    EXPECT_EQ(bridge::to_page_text(read_body(R"({"b":1,"a":2})")), R"({"b":1,"a":2})");
    EXPECT_EQ(read_body("42"), Json(42));
    EXPECT_EQ(read_body("plain text"), Json("plain text"));
    EXPECT_EQ(read_body(" "), Json(" "));
    EXPECT_EQ(read_body(R"({"a":1)"), Json(R"({"a":1)"));
    // The s suffix keeps the NUL and what follows it; a plain literal would end at "a".
    EXPECT_EQ(read_body("a\0b"s), Json("a\0b"s));
}

TEST(ReadBody, ReplacesInvalidUtf8) {
    EXPECT_EQ(read_body("ok \xff end"), Json("ok \xEF\xBF\xBD end"));
    // The lone lead byte is replaced inside the quotes, so the text is valid JSON when it is
    // parsed.
    EXPECT_EQ(read_body("\"\xc3\""), Json("\xEF\xBF\xBD"));  // then parses as a JSON string
    EXPECT_EQ(read_body("ţară 😀"), Json("ţară 😀"));
}

TEST(ReadBody, AnswerNestedPastTheBoundIsText) {
    // Building, copying or destroying 100,000 nested arrays by recursion could exhaust the stack;
    // as one flat string they are harmless. Serialising adds only the two quotes, hence size plus
    // 2.
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    auto body = read_body(deep);
    ASSERT_TRUE(body.is_string());
    EXPECT_EQ(body.get_ref<const std::string&>(), deep);
    // What the bridge then does with it: serialise it for the page.
    EXPECT_EQ(bridge::to_page_text(body).size(), deep.size() + 2);
    auto copy = body;
    EXPECT_EQ(copy, body);
}

TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceAtBothEnds) {
    // In the last case the invalid bytes are not white space, so they stop the trimming and the
    // spaces inside them stay.
    const std::pair<std::string, std::string> cases[] = {
        {"  demo@kestrelin.test\t\n", "demo@kestrelin.test"},
        {"\u00a0\u2003a b\u3000\v\u0085", "a b"},
        {"\r\n", ""},
        {"", ""},
        {"\xff a \xff", "\xff a \xff"},
    };
    for (const auto& [text, trimmed] : cases) {
        EXPECT_EQ(trim_white_space(text), trimmed) << text;
    }
}

}  // namespace
}  // namespace kestrelin::session
