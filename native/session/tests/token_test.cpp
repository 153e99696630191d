/*
 * Checks when session_token and proxied requests reuse the access token, when they refresh it, and
 * what a failed refresh does to the session. The server's count of /auth/refresh is the main
 * measure, and sign_in() sets it back to zero. A server error keeps the session, while a refused
 * refresh token ends it.
 */
#include <future>
#include <vector>

#include "service_fixture.hpp"

namespace kestrelin::session::testing {
namespace {

using SessionToken = ServiceTest;

TEST_F(SessionToken, FreshTokenIsReusedAndForceAlwaysRefreshes) {
    sign_in();
    auto first = harness().token();
    ASSERT_TRUE(first.ok);
    ASSERT_TRUE(first.value.is_string());
    // A null `force` counts as false.
    EXPECT_EQ(harness().call("session_token", {{"force", nullptr}, {"lang", "en"}}).value,
              first.value);
    EXPECT_EQ(harness().token(false).value, first.value);
    EXPECT_EQ(server().count("/auth/refresh"), 0);

    auto stored = stored_secret(account());
    auto forced = harness().token(true);
    ASSERT_TRUE(forced.ok);
    EXPECT_NE(forced.value, first.value);
    EXPECT_NE(forced.value.get<std::string>(), *stored);  // never the refresh token
    // Forcing again right away refreshes again, which makes the count 2; a token that is only
    // moments old doesn't stop it.
    EXPECT_EQ(harness().token(true).value.is_string(), true);
    EXPECT_EQ(server().count("/auth/refresh"), 2);
    EXPECT_NE(stored_secret(account()), stored);
}

TEST_F(SessionToken, ARefreshFailureKeepsBothTokens) {
    sign_in();
    auto token = harness().token();
    auto stored = stored_secret(account());
    // A 500 says nothing about whether the refresh token is still good, so both tokens must stay.
    // The forced refresh at the end passes only if this failure has been used up by the first one.
    server().control("POST", "/fail-refresh", {{"status", 500}});
    auto failed = harness().token(true);
    ASSERT_FALSE(failed.ok);
    EXPECT_EQ(failed.value["status"], 500);
    EXPECT_EQ(harness().token().value, token.value);
    EXPECT_EQ(stored_secret(account()), stored);
    // The refresh token in memory is still the one to use.
    EXPECT_TRUE(harness().token(true).ok);
}

TEST_F(SessionToken, SignedOutWithoutAnySession) {
    auto answer = harness().token();
    ASSERT_FALSE(answer.ok);
    EXPECT_EQ(bridge::to_page_text(answer.value),
              R"({"body":null,"code":"SIGNED_OUT","message":"signed-out","status":401})");
    EXPECT_TRUE(server().requests().empty());
}

TEST_F(SessionToken, ARefusedRefreshEndsTheSession) {
    sign_in();
    // Unlike the 500 above, this makes the server refuse the refresh token itself, so memory and
    // keyring are both cleared.
    server().control("POST", "/revoke-tokens");
    EXPECT_EQ(harness().token(true).value["code"], "SIGNED_OUT");
    EXPECT_FALSE(stored_secret(account()).has_value());
    EXPECT_EQ(harness().token().value["code"], "SIGNED_OUT");
}

TEST_F(SessionToken, ConcurrentCallersWithAnExpiringTokenShareOneRefresh) {
    // Signed in with a token that has 30 s to live; the reset in sign_in() puts the usual
    // 15 minutes back for the refreshed ones.
    server().control("POST", "/token-lifetimes", {{"accessSeconds", 30}});
    sign_in();

    std::vector<std::future<bridge::Answer>> calls;
    calls.reserve(10);
    for (int i = 0; i < 10; ++i) {
        // All ten start before any result is read, so they meet the same expiring token. One
        // refresh serves them all, and each request still reaches the server once.
        calls.push_back(harness().start("api_request", Harness::request_args("GET", "/auth/me")));
    }
    for (auto& call : calls) {
        auto answer = call.get();
        EXPECT_TRUE(answer.ok) << answer.value;
    }
    EXPECT_EQ(server().count("/auth/refresh"), 1);
    EXPECT_EQ(server().count("/auth/me"), 10);
}

TEST_F(SessionToken, AnExpiringTokenIsReplacedBeforeEveryUse) {
    // With 60 seconds or less left a token is replaced, so one that lives exactly 60 is due at
    // once. The lifetime is set again after sign_in(), whose reset restores the usual one;
    // otherwise the first refreshed token would last and the count would stay at 1.
    server().control("POST", "/token-lifetimes", {{"accessSeconds", 60}});
    sign_in();
    server().control("POST", "/token-lifetimes", {{"accessSeconds", 60}});
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(harness().request("GET", "/devices").ok);
        EXPECT_EQ(server().count("/auth/refresh"), i);
    }
}

}  // namespace
}  // namespace kestrelin::session::testing
