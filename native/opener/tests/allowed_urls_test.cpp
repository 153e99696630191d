/*
 * Checks the address filter against a table of accepted and refused addresses, then the star
 * matcher beneath it on its own, where a pattern has to cover the whole text.
 */
#include <gtest/gtest.h>

#include "opener/allowed_urls.hpp"

namespace kestrelin::opener {
namespace {

TEST(AllowedUrls, OnlyTheThreePatternsPass) {
    AllowedUrls allowed({"https://app.kestrelin.io/*", "https://kestrelin.io/*",
                         "https://play.google.com/store/apps/details*"});
    // An address without a path is matched with "/" put after its authority: "?from=menu" becomes
    // "/?from=menu" and passes, but ":8443" becomes ":8443/" and fails, as the pattern wants "/"
    // where ":" stands.
    const std::pair<const char*, bool> cases[] = {
        {"https://app.kestrelin.io/", true},
        {"https://app.kestrelin.io/forgot-password", true},
        {"https://kestrelin.io/download?x=1", true},
        {"https://play.google.com/store/apps/details?id=io.kestrelin.app", true},
        {"https://play.google.com/store/apps/details", true},
        {"https://app.kestrelin.io", true},
        {"https://app.kestrelin.io?from=menu", true},
        {"https://app.kestrelin.io#top", true},
        {"https://app.kestrelin.io:8443", false},
        {"https://app.kestrelin.io@evil.example", false},
        {"https://app.kestrelin.iox", false},
        {"https://app.kestrelin.io.evil.example/", false},
        {"https://app.kestrelin.io@evil.example/", false},
        {"http://app.kestrelin.io/", false},
        {"HTTPS://app.kestrelin.io/", false},
        {"https://evil.example/https://app.kestrelin.io/", false},
        {"https://play.google.com/store/apps/dev?id=1", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://app.kestrelin.io/a b", false},
        {"https://app.kestrelin.io/\n", false},
        {"", false},
    };
    for (const auto& [url, expected] : cases) {
        EXPECT_EQ(allowed.allows(url), expected) << url;
    }
}

TEST(GlobMatch, StarsMatchAnyTextIncludingNone) {
    EXPECT_TRUE(glob_match("a*b*c", "abc"));
    EXPECT_TRUE(glob_match("a*b*c", "a-b-b-c"));
    // The final "c" matches first, but "d" is left over; the last star then stretches to the end
    // and leaves "c" unmatched.
    EXPECT_FALSE(glob_match("a*b*c", "a-b-b-cd"));
    // With no text the matching loop never runs, and the trailing star is skipped.
    EXPECT_TRUE(glob_match("*", ""));
    EXPECT_FALSE(glob_match("", "x"));
}

}  // namespace
}  // namespace kestrelin::opener
