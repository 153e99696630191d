/*
 * Tests the key that must stand in front of each message from the page. Generated keys are checked
 * for form and freshness, and a table of messages shows that keyed_call_text gives up the call
 * only when the whole key comes first. The last tests cover the wording of a refusal. Apart from
 * the generation test, a fixed key is used, so that single digits can be changed in a known way.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "bridge/call.hpp"
#include "bridge/caller_key.hpp"

namespace kestrelin::bridge {
namespace {

// Each byte takes two hex digits, so 32 bytes give 64 characters.
TEST(CallerKey, IsFreshHexOfThirtyTwoBytesAtEachStart) {
    const auto first = CallerKey::generate();
    const auto second = CallerKey::generate();
    EXPECT_EQ(first.text().size(), 64U);
    EXPECT_EQ(first.text().find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(first.text(), second.text());
}

// The key starts with 0 and ends with f, so putting f at index 0 or 0 at index 63 really changes
// it.
constexpr const char* key_text = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
constexpr const char* call_text = R"({"name":"session_token","args":{"lang":"en"}})";

struct Case {
    const char* what;
    std::string message;
    bool accepted;
};

class KeyedCallTest : public testing::TestWithParam<Case> {};

TEST_P(KeyedCallTest, OnlyAMessageThatBeginsWithTheKeyGivesItsCall) {
    const auto& param = GetParam();
    const CallerKey key{key_text};
    auto text = keyed_call_text(param.message, key);
    ASSERT_EQ(text.has_value(), param.accepted);
    if (param.accepted) {
        // Parsing what is left shows that exactly the key was cut off: a stray digit or a lost
        // brace would make the text invalid JSON.
        auto call = parse_call(*text);
        ASSERT_TRUE(call.has_value());
        EXPECT_EQ(call->name, "session_token");
    }
}

std::string with_key(std::string_view key, std::string_view rest = call_text) {
    return std::string(key) + std::string(rest);
}

std::string changed_at(std::size_t index, char to) {
    std::string key(key_text);
    key[index] = to;
    return with_key(key);
}

// The partial key is 63 digits, one short of the full length. In the NUL case,
// std::string(key_text, 10) takes the first ten digits, and the NUL and the call follow them.
INSTANTIATE_TEST_SUITE_P(
    Messages, KeyedCallTest,
    testing::Values(
        Case{"the key, then the call", with_key(key_text), true},
        Case{"the call alone", call_text, false}, Case{"nothing", "", false},
        Case{"part of the key", std::string(key_text).substr(0, 63), false},
        Case{"the first digit wrong", changed_at(0, 'f'), false},
        Case{"the last digit wrong", changed_at(63, '0'), false},
        Case{"the key in capitals",
             with_key("0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF"), false},
        Case{"the key after other text", " " + with_key(key_text), false},
        Case{"the key inside the call",
             R"({"name":"session_token","key":")" + std::string(key_text) + R"("})", false},
        Case{"the key with a NUL after part of it",
             with_key(std::string(key_text, 10) + std::string(1, '\0')), false}),
    [](const testing::TestParamInfo<Case>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "the key,
        // then the call" becomes the_key__then_the_call. Two descriptions that come out alike
        // would clash.
        std::string name;
        for (const char* c = info.param.what; *c != '\0'; ++c) {
            name += std::isalnum(static_cast<unsigned char>(*c)) != 0 ? *c : '_';
        }
        return name;
    });

// With a wrong first digit the message neither begins with the key nor is JSON as it stands, so no
// command can be named. The last message is valid JSON but has no name.
TEST(RefusedCaller, NamesTheCommandWhenTheMessageReadsAsACall) {
    const CallerKey key{key_text};
    const std::string named = "command session_token: this page may not call the native side";
    EXPECT_EQ(refused_caller(call_text, key), named);
    EXPECT_EQ(refused_caller(with_key(key_text), key), named);
    EXPECT_EQ(refused_caller(changed_at(0, 'f'), key), "this page may not call the native side");
    EXPECT_EQ(refused_caller("", key), "this page may not call the native side");
    EXPECT_EQ(refused_caller(R"({"args":{}})", key), "this page may not call the native side");
}

TEST(KeyedCall, AnEmptyKeyAcceptsNothing) {
    EXPECT_FALSE(keyed_call_text(call_text, CallerKey{""}).has_value());
}

}  // namespace
}  // namespace kestrelin::bridge
