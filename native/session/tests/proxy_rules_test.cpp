/*
 * Pins down which methods and paths a page may pass on to the server. Both checks give back the
 * accepted text unchanged, or a LOCAL error with a fixed message that doesn't repeat the input.
 * The lists hold near misses on both sides of each rule, so a change to a rule should move an
 * entry from one list to the other.
 */
#include <gtest/gtest.h>

#include "session/proxy_rules.hpp"

namespace kestrelin::session {
namespace {

TEST(CheckedMethod, AcceptsExactlyTheFiveUpperCaseMethods) {
    for (const char* method : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
        auto checked = checked_method(method);
        ASSERT_TRUE(checked.ok()) << method;
        EXPECT_EQ(checked.value(), method);
    }
    // The check neither trims nor changes case: "get" and "GET " are refused, not repaired. A line
    // break would end the request line early.
    for (const char* method :
         {"get", "Get", "HEAD", "OPTIONS", "CONNECT", "TRACE", "", " GET", "GET ", "POST\r\n"}) {
        auto checked = checked_method(method);
        ASSERT_FALSE(checked.ok()) << method;
        EXPECT_EQ(checked.error().message, "This method can't be used.");
        EXPECT_EQ(checked.error().code, "LOCAL");
        EXPECT_EQ(checked.error().status, 0);
    }
}

TEST(CheckedPath, KeepsCallsInsideTheRestBase) {
    // One slash and 2046 letters make 2047 characters, the longest path accepted; one more letter
    // is refused below.
    const std::string longest = "/" + std::string(2046, 'a');
    // These look close to a refused path but pass: "/auth/refres" is one letter short,
    // "/authority/refresh" has another first segment, and "/me?next=/auth/refresh" names the
    // endpoint only in its query. Broken escapes such as "%zz" pass as they are.
    const std::string passing[] = {
        "/",
        "/auth/me",
        "/auth/logout",
        "/auth/refres",
        "/devices/ph-pixel",
        "/messages?page=1&limit=50&phoneNumber=%2B40722",
        "/messages/a b/ţ/😀",
        "/./messages",
        "/messages.json?q=a.b",
        "/messages/a%2Fb",
        "/messages/100%",
        "/messages/%zz",
        "/authority/refresh",
        "/me?next=/auth/refresh",
        longest,
    };
    for (const auto& path : passing) {
        auto checked = checked_path(path);
        ASSERT_TRUE(checked.ok()) << path;
        EXPECT_EQ(checked.value(), path);
    }
    // Two dots in a row are refused even in a query, and "/auth/refresh" is refused as a prefix,
    // so "/auth/refreshes" goes too. Escapes count in decoded form, also when nested: "%252e"
    // becomes "%2e" and then ".". The entry with a NUL gives its length, 13, because the string
    // would otherwise end at "/messages/a".
    const std::string refused[] = {
        "",
        "devices",
        "//devices",
        "//",
        "/messages/../devices",
        "/messages?q=a..b",
        "/..",
        "/messages\\x",
        "/messages#top",
        "/auth/refresh",
        "/auth/refresh?x=1",
        "/auth/refreshes",
        "/auth/refresh/",
        // What a server that matches paths loosely would still take for the refresh endpoint.
        "/AUTH/REFRESH",
        "/auth/Refresh",
        "/auth//refresh",
        "/./auth/refresh",
        "/auth/./refresh",
        "/%61uth/refresh",
        "/auth%2frefresh",
        "/auth%5crefresh",
        "/%2e/auth/refresh",
        "/%252e/auth/refresh",
        "/messages/%2e%2e/auth/refresh",
        "/messages/%2E%2E",
        "/messages/%252e%252e",
        "/messages/%00",
        std::string("/messages/a\0b", 13),
        longest + "a",
    };
    for (const auto& path : refused) {
        auto checked = checked_path(path);
        ASSERT_FALSE(checked.ok()) << path;
        EXPECT_EQ(checked.error().message, "This address can't be used.");
        EXPECT_EQ(checked.error().code, "LOCAL");
    }
    EXPECT_EQ(longest.size(), 2047u);
}

}  // namespace
}  // namespace kestrelin::session
