/*
 * Tests the two directions of JSON text at the page's border: to_page_text on the way out, and
 * parse_bounded and parse_call on the way in. Outgoing text must be ASCII and must survive bad
 * UTF-8; incoming text must be refused when malformed or too deep.
 */
#include <gtest/gtest.h>

#include "bridge/call.hpp"
#include "bridge/json.hpp"

namespace kestrelin::bridge {
namespace {

TEST(PageText, HostileStringsStayInertJson) {
    const std::string hostile = "</script><script>alert(1)</script>\u2028\"'`${x}\\";
    auto text = to_page_text(Json(hostile));
    // Only ASCII leaves the serialiser, and it reads back as the same string.
    for (unsigned char c : text) {
        // The loop variable is unsigned because a signed char above 0x7F would be negative and
        // pass this check.
        EXPECT_LT(c, 0x80);
    }
    EXPECT_EQ(Json::parse(text).get<std::string>(), hostile);
}

TEST(PageText, InvalidUtf8IsReplacedNotThrown) {
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // escape.
    auto text =
        to_page_text(Json(std::string("a\xff"
                                      "b")));
    EXPECT_EQ(Json::parse(text).get<std::string>(),
              "a\xEF\xBF\xBD"
              "b");
}

TEST(PageText, KeepsInsertionOrder) {
    Json value = {{"z", 1}, {"a", 2}};
    EXPECT_EQ(to_page_text(value), R"({"z":1,"a":2})");
}

// Wraps inner in depth arrays: nested(2, "1") gives [[1]].
std::string nested(int depth, std::string_view inner = "") {
    return std::string(static_cast<std::size_t>(depth), '[') + std::string(inner) +
           std::string(static_cast<std::size_t>(depth), ']');
}

TEST(ParseBounded, RefusesValuesNestedPastTheBound) {
    // At the bound, 256 brackets on each side and the 1 make 513 characters. A refusal would dump
    // as null, with only 4.
    EXPECT_EQ(parse_bounded(nested(max_json_depth, "1")).value_or(nullptr).dump().size(),
              nested(max_json_depth, "1").size());
    EXPECT_FALSE(parse_bounded(nested(max_json_depth + 1)));
    // Deep enough to overflow the stack of any recursive copy or dump.
    EXPECT_FALSE(parse_bounded(nested(100'000)));
    EXPECT_FALSE(parse_bounded(R"({"a":)" + nested(100'000) + "}"));
    EXPECT_FALSE(parse_bounded("{"));
    EXPECT_EQ(parse_bounded(R"({"a":[1,{"b":null}]})"), Json::parse(R"({"a":[1,{"b":null}]})"));
}

TEST(ParseCall, ReadsNameAndArgumentsOrNothing) {
    auto call = parse_call(R"({"name":"api_request","args":{"path":"/a","body":[1]}})");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->name, "api_request");
    EXPECT_EQ(call->args, Json::parse(R"({"path":"/a","body":[1]})"));
    // A default Call holds null arguments, so a refused text could not pass for the expected empty
    // object.
    EXPECT_EQ(parse_call(R"({"name":"quit_app"})").value_or(Call{}).args, Json::object());

    for (const std::string& text : std::initializer_list<std::string>{
             "", "[]", R"({"args":{}})", R"({"name":1})", R"({"name":"a")",
             R"({"name":"api_request","args":{"body":)" + nested(100'000) + "}}"}) {
        // The last text has 200,000 brackets, so a failure prints only its beginning.
        EXPECT_FALSE(parse_call(text)) << text.substr(0, 60);
    }
}

}  // namespace
}  // namespace kestrelin::bridge
