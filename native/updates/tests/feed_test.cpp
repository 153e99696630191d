/*
 * Tests how read_feed turns an HTTP status and a body into NoUpdate, a Release or a FeedFailure.
 * Most cases go through read, which fixes the status at 200 and the running version at 1.0.0, so
 * that a test varies only the document and the package kind. failure then reduces the answer to
 * its message for the comparisons.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "updates/feed.hpp"

namespace kestrelin::updates {
namespace {

using nlohmann::json;

// Documents that should give a Release must name a version above this one, or they would read as
// NoUpdate.
const Version running = *Version::parse("1.0.0");

FeedAnswer read(const json& document, PackageKind kind = PackageKind::Deb) {
    return read_feed(200, document.dump(), kind, running);
}

// An answer that is no failure gives "", so comparing with "" checks both that reading failed and
// that it left a message.
std::string failure(const FeedAnswer& answer) {
    const auto* failed = std::get_if<FeedFailure>(&answer);
    return failed ? failed->message : std::string();
}

// The signature is derived from the URL, so a test can see that both came from the same entry:
// "plain" goes with "sig-plain".
json entry(const std::string& url) {
    return {{"url", url}, {"signature", "sig-" + url}};
}

TEST(Feed, StatusRules) {
    // A 204 needs no body. The same empty body with status 200 is a failure, as a later test
    // checks.
    EXPECT_TRUE(std::holds_alternative<NoUpdate>(read_feed(204, "", PackageKind::Deb, running)));
    for (std::uint16_t status : {404, 500, 301, 199}) {
        EXPECT_NE(failure(read_feed(status, "{}", PackageKind::Deb, running)), "") << status;
    }
}

// The "v" in front is dropped as well: "v1.1.0" is kept as "1.1.0".
TEST(Feed, NameStandsInForVersion) {
    auto answer = read({{"name", "v1.1.0"}, {"url", "u"}, {"signature", "s"}});
    ASSERT_TRUE(std::holds_alternative<Release>(answer)) << failure(answer);
    EXPECT_EQ(std::get<Release>(answer).version.text(), "1.1.0");
}

TEST(Feed, PicksTheTargetWithTheKindThenWithout) {
    json both = {{"version", "1.1.0"},
                 {"platforms",
                  {{"linux-x86_64-deb", entry("deb")},
                   {"linux-x86_64", entry("plain")},
                   {"linux-x86_64-appimage", entry("appimage")}}}};
    EXPECT_EQ(std::get<Release>(read(both, PackageKind::Deb)).url, "deb");
    EXPECT_EQ(std::get<Release>(read(both, PackageKind::AppImage)).url, "appimage");
    // There is no entry for rpm, so the key without a kind is used.
    EXPECT_EQ(std::get<Release>(read(both, PackageKind::Rpm)).url, "plain");
    EXPECT_EQ(std::get<Release>(read(both, PackageKind::Rpm)).signature, "sig-plain");

    // A feed that has nothing for this platform is a failure, not NoUpdate.
    json other = {{"version", "1.1.0"}, {"platforms", {{"windows-x86_64", entry("win")}}}};
    EXPECT_NE(failure(read(other)), "");
}

TEST(Feed, DirectUrlAndSignature) {
    auto answer = read({{"version", "1.1.0"}, {"url", "u"}, {"signature", "s"}});
    ASSERT_TRUE(std::holds_alternative<Release>(answer));
    EXPECT_EQ(std::get<Release>(answer).url, "u");
    EXPECT_EQ(std::get<Release>(answer).signature, "s");
}

TEST(Feed, MissingOrMistypedPartsFail) {
    // nlohmann reads a braced list of pairs that each start with a string as an object, so each
    // such row is a whole document. Each row leaves out or mistypes one thing a release needs; the
    // last is valid JSON but no object.
    for (const json& document : std::initializer_list<json>{
             {{"version", "1.1.0"}, {"signature", "s"}},
             {{"version", "1.1.0"}, {"url", "u"}},
             {{"version", "1.1.0"}, {"url", 3}, {"signature", "s"}},
             {{"version", "1.1.0"}, {"platforms", {{"linux-x86_64", {{"url", "u"}}}}}},
             {{"version", "1.1.0"}, {"platforms", {{"linux-x86_64", {{"signature", "s"}}}}}},
             {{"version", "1.1.0"}, {"platforms", "linux"}},
             {{"url", "u"}, {"signature", "s"}},
             {{"version", "one"}, {"url", "u"}, {"signature", "s"}},
             {{"version", 2}, {"url", "u"}, {"signature", "s"}},
             json::array(),
         }) {
        EXPECT_NE(failure(read(document)), "") << document.dump();
    }
    // Text that does not parse must come back as a failure; an exception leaving read_feed would
    // fail the test.
    EXPECT_NE(failure(read_feed(200, "not json", PackageKind::Deb, running)), "");
    EXPECT_NE(failure(read_feed(200, "", PackageKind::Deb, running)), "");
}

TEST(Feed, TheOptionalMembersMustFitWhenPresent) {
    // The base document is a valid release, so the added member alone decides the answer.
    auto with = [](const char* name, json value) {
        json document{{"version", "1.1.0"}, {"url", "u"}, {"signature", "s"}};
        document[name] = std::move(value);
        return document;
    };
    // An empty note is allowed. The dates cover fractions of a second, offsets, a lowercase "t", a
    // leap day and a leap second.
    for (const json& document : std::initializer_list<json>{
             with("notes", "Fixes"),
             with("notes", ""),
             with("pub_date", "2026-12-01T10:00:00Z"),
             with("pub_date", "2026-12-01T10:00:00.123+02:00"),
             with("pub_date", "2024-02-29t23:59:59-05:30"),
             with("pub_date", "2016-12-31T23:59:60Z"),
         }) {
        EXPECT_TRUE(std::holds_alternative<Release>(read(document))) << document.dump();
    }
    // A null counts as present and mistyped. The refused dates include a missing offset, a day
    // February lacks, hour 24, a space in place of "T" and a week date.
    for (const json& document : std::initializer_list<json>{
             with("notes", 3),
             with("notes", json::array({"a"})),
             with("notes", nullptr),
             with("pub_date", "yesterday"),
             with("pub_date", "2026-12-01"),
             with("pub_date", "2026-12-01T10:00:00"),
             with("pub_date", "2026-02-30T10:00:00Z"),
             with("pub_date", "2026-12-01T24:00:00Z"),
             with("pub_date", "2026-12-01 10:00:00Z"),
             with("pub_date", "2026-W01-1T10:00:00Z"),
             with("pub_date", 1765000000),
         }) {
        EXPECT_NE(failure(read(document)), "") << document.dump();
    }
}

TEST(Feed, OlderOrEqualIsNoUpdate) {
    // A pre-release sorts below its release, and build metadata after "+" does not count in the
    // order, so "1.0.0+later" equals 1.0.0.
    for (const char* version : {"1.0.0", "0.9.0", "1.0.0-rc.1", "1.0.0+later"}) {
        EXPECT_TRUE(std::holds_alternative<NoUpdate>(
            read({{"version", version}, {"url", "u"}, {"signature", "s"}})))
            << version;
    }
    // The patch number decides before the pre-release tag does, so 1.0.1-beta is newer than 1.0.0.
    EXPECT_TRUE(std::holds_alternative<Release>(
        read({{"version", "1.0.1-beta"}, {"url", "u"}, {"signature", "s"}})));
}

}  // namespace
}  // namespace kestrelin::updates
