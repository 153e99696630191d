#include <gtest/gtest.h>

#include <sodium.h>

#include <chrono>
#include <string>

#include "session/token_expiry.hpp"

namespace kestrelin::session {
namespace {

constexpr std::uint64_t now = 1'800'000'000;

std::string base64url(const std::string& bytes) {
    std::string out(
        sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    out.resize(out.find('\0'));
    return out;
}

std::string jwt(const std::string& payload) {
    return base64url(R"({"alg":"HS256","typ":"JWT"})") + "." + base64url(payload) + ".c2ln";
}

TEST(ExpiresSoon, ReplacesTokensWithSixtySecondsOrLessLeft) {
    EXPECT_FALSE(expires_soon(jwt(R"({"exp":1800000061})"), now));
    EXPECT_TRUE(expires_soon(jwt(R"({"exp":1800000060})"), now));
    EXPECT_TRUE(expires_soon(jwt(R"({"exp":1799999000})"), now));
    EXPECT_TRUE(expires_soon(jwt(R"({"exp":0})"), now));
    EXPECT_FALSE(expires_soon(jwt(R"({"exp":18446744073709551615})"), now));
    // A clock at the epoch still has its 60 s margin.
    EXPECT_TRUE(expires_soon(jwt(R"({"exp":60})"), 0));
    EXPECT_FALSE(expires_soon(jwt(R"({"exp":61})"), 0));
}

TEST(ExpiresSoon, UsesTokensWithoutAUsableExpiry) {
    for (const char* payload :
         {R"({})", R"({"exp":-5})", R"({"exp":1.5})", R"({"exp":"1"})", R"({"exp":null})",
          R"({"exp":1e30})", R"([1])", R"("text")", R"(42)"}) {
        EXPECT_FALSE(expires_soon(jwt(payload), now)) << payload;
    }
}

TEST(ExpiresSoon, RefreshesUnreadableTokens) {
    const std::string payload = base64url(R"({"exp":1900000000})");
    ASSERT_FALSE(expires_soon("h." + payload + ".s", now));
    const std::string unreadable[] = {
        "",
        "no-dots-at-all",
        "h..s",                                          // empty payload is not JSON
        "h.%%%.s",                                       // not base64url
        "h." + payload + "x.s",                          // a length no encoding has
        "h." + base64url("{\"exp\":1900000000") + ".s",  // not JSON
        "h.eyJ4IjoxfR.s",  // {"x":1} with a stray bit set in the last character
        "h.eyJ+.s",        // standard, not URL-safe, alphabet
    };
    for (const auto& token : unreadable) {
        EXPECT_TRUE(expires_soon(token, now)) << token;
    }
    ASSERT_FALSE(expires_soon("h.eyJ4IjoxfQ.s", now));  // the canonical form of the same
    // Padding at the end of the payload is dropped first; the payload may be the last part.
    EXPECT_FALSE(expires_soon("h." + payload + "==.s", now));
    EXPECT_FALSE(expires_soon("h." + payload, now));
}

TEST(ExpiresSoon, ReadsTheSystemClock) {
    auto in = [](int seconds) {
        auto at = std::chrono::system_clock::now() + std::chrono::seconds(seconds);
        auto exp = std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
        return jwt(R"({"exp":)" + std::to_string(exp) + "}");
    };
    EXPECT_FALSE(expires_soon(in(3600)));
    EXPECT_TRUE(expires_soon(in(30)));
}

}  // namespace
}  // namespace kestrelin::session
