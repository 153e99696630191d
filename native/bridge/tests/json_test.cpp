#include <gtest/gtest.h>

#include "bridge/json.hpp"

namespace kestrelin::bridge {
namespace {

TEST(PageText, HostileStringsStayInertJson) {
    const std::string hostile = "</script><script>alert(1)</script>\u2028\"'`${x}\\";
    auto text = to_page_text(Json(hostile));
    // Only ASCII leaves the serialiser, and it reads back as the same string.
    for (unsigned char c : text) {
        EXPECT_LT(c, 0x80);
    }
    EXPECT_EQ(Json::parse(text).get<std::string>(), hostile);
}

TEST(PageText, InvalidUtf8IsReplacedNotThrown) {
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

}  // namespace
}  // namespace kestrelin::bridge
