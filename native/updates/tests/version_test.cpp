/*
 * Checks version parsing, ordering and printing through a helper that turns literals into
 * versions. The tests cover the precedence order, build metadata being left out of comparison, and
 * malformed texts being refused.
 */
#include <gtest/gtest.h>

#include "updates/version.hpp"

namespace kestrelin::updates {
namespace {

// A text that does not parse is recorded as a failure without stopping the test, and a default
// Version stands in for it.
Version v(const char* text) {
    auto parsed = Version::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(Version{});
}

TEST(Version, OrdersByPrecedence) {
    // Each entry ranks strictly below the next (the order of semver.org's examples).
    const char* ascending[] = {"0.9.9",      "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta",
                               "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
                               "1.0.0",      "1.0.1",        "1.2.0",         "1.10.0",
                               "2.0.0"};
    // Neighbours are compared in both directions, so an ordering that called them equal would fail
    // too.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        EXPECT_LT(v(ascending[i]), v(ascending[i + 1]))
            << ascending[i] << " < " << ascending[i + 1];
        EXPECT_GT(v(ascending[i + 1]), v(ascending[i]));
    }
}

TEST(Version, BuildMetadataTakesNoPartInOrder) {
    EXPECT_EQ(v("1.2.3+build.5"), v("1.2.3"));
    EXPECT_EQ(v("1.2.3+build.5").text(), "1.2.3+build.5");
    EXPECT_EQ(v("v1.2.3").text(), "1.2.3");
}

TEST(Version, RefusesWhatIsNotASemanticVersion) {
    // The twenty-digit major is well formed but does not fit 64 bits.
    for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.3-", "1.2.3-01",
                             "1.2.3+", "1.2.3-a..b", "1.2.3-a_b", " 1.2.3", "1.2.3 ", "x1.2.3",
                             "99999999999999999999.0.0", "-1.2.3"}) {
        EXPECT_FALSE(Version::parse(text)) << '"' << text << '"';
    }
}

}  // namespace
}  // namespace kestrelin::updates
