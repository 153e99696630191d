/*
 * Runs session_login and session_logout through the harness against a local server, then compares
 * three places: the answer the page gets, the server's request log and the token in the keyring.
 * Most tests begin with sign_in(), which also clears the log, so later counts cover only what the
 * test itself does. The failure cases read the access token before and after, to show that a
 * failed login leaves the earlier session working.
 */
#include "service_fixture.hpp"

namespace kestrelin::session::testing {
namespace {

using bridge::Json;

using SignIn = ServiceTest;

TEST_F(SignIn, SendsTheTrimmedEmailAndStoresTheRefreshToken) {
    auto answer = harness().call(
        "session_login",
        {{"email", " \tdemo@kestrelin.test \n"}, {"password", demo_password}, {"lang", "ro"}});
    ASSERT_TRUE(answer.ok) << answer.value;
    EXPECT_EQ(answer.value["email"], demo_email);
    EXPECT_FALSE(answer.value.contains("password"));

    auto log = server().requests();
    // Exactly one entry: the login needs no other request before or after it.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["path"], "/_api/auth/login");
    EXPECT_EQ(log[0]["acceptLanguage"], "ro");
    EXPECT_EQ(log[0]["userAgent"], "Kestrelin-Desktop/1.0.0 (linux)");
    EXPECT_EQ(log[0]["hasAuth"], false);

    auto stored = stored_secret(account());
    ASSERT_TRUE(stored.has_value());
    EXPECT_FALSE(stored->empty());

    // The new session carries the bearer token on proxied calls without a refresh.
    auto me = harness().request("GET", "/auth/me");
    ASSERT_TRUE(me.ok) << me.value;
    EXPECT_EQ(me.value["email"], demo_email);
    EXPECT_EQ(server().count("/auth/refresh"), 0);
    EXPECT_EQ(server().requests().back()["hasAuth"], true);
}

TEST_F(SignIn, RefusalCarriesTheServersOwnMessageAndKeepsTheSession) {
    sign_in();
    // Both tokens are noted before the refused login, so that the comparisons at the end can show
    // that neither was replaced or removed.
    auto stored = stored_secret(account());
    auto token = harness().token();
    ASSERT_TRUE(token.ok);

    // The password goes exactly as typed: a surrounding space makes it wrong.
    auto refused = harness().login(demo_email, " kestrelin-demo");
    ASSERT_FALSE(refused.ok);
    EXPECT_EQ(refused.value["status"], 401);
    EXPECT_EQ(refused.value["code"], "INVALID_CREDENTIALS");
    EXPECT_EQ(refused.value["message"], refused.value["body"]["message"]);
    // "signed-out" is the message of the client's own SIGNED_OUT error, which a wrong password
    // must not turn into.
    EXPECT_NE(refused.value["message"], "signed-out");

    EXPECT_EQ(harness().token().value, token.value);
    EXPECT_EQ(stored_secret(account()), stored);
}

TEST_F(SignIn, InvalidInputJoinsTheServersMessages) {
    auto refused = harness().login("", "");
    ASSERT_FALSE(refused.ok);
    EXPECT_EQ(refused.value["status"], 400);
    // Here the server's message is an array of two strings. The client joins them with one space,
    // so ["a", "b"] would read "a b", and `code` is null.
    ASSERT_EQ(refused.value["body"]["message"].size(), 2u);
    EXPECT_EQ(refused.value["message"], refused.value["body"]["message"][0].get<std::string>() +
                                            " " +
                                            refused.value["body"]["message"][1].get<std::string>());
    EXPECT_EQ(refused.value["code"], nullptr);
}

TEST_F(SignIn, SuccessWithoutTokensFailsAndKeepsThePreviousSession) {
    sign_in();
    auto token = harness().token();
    // The bodies are a missing refresh token, one that is a number, a bare string and null. Each
    // arrives with status 200, so the failure has to come from the client's own check of the
    // answer.
    for (const char* body : {R"({"user":{"id":"u"},"accessToken":"a"})",
                             R"({"accessToken":"a","refreshToken":7})", R"("text")", "null"}) {
        server().control(
            "POST", "/fail",
            {{"prefix", "/_api/auth/login"}, {"status", 200}, {"body", Json::parse(body)}});
        auto answer = harness().login();
        ASSERT_FALSE(answer.ok) << body;
        // The failure counts as local: status 0 instead of the server's 200, and the odd body
        // isn't passed on.
        EXPECT_EQ(bridge::to_page_text(answer.value),
                  R"({"body":null,"code":"LOCAL","message":"The server's answer had no tokens.",)"
                  R"("status":0})");
    }
    EXPECT_EQ(harness().token().value, token.value);
    EXPECT_EQ(server().count("/auth/refresh"), 0);
}

TEST_F(SignIn, InvalidLanguageHeaderFailsAsNetworkWithoutSending) {
    // Covers a line break followed by a second header, a lone trailing newline, a control
    // character and DEL. The count of 0 after the loop shows that the value is refused before
    // anything is sent.
    for (const char* lang : {"en\r\nX-Injected: 1", "en\n", "ro\x01", "en\x7f"}) {
        auto answer = harness().call(
            "session_login", {{"email", demo_email}, {"password", demo_password}, {"lang", lang}});
        ASSERT_FALSE(answer.ok);
        EXPECT_EQ(answer.value["code"], "NETWORK");
        EXPECT_EQ(answer.value["status"], 0);
    }
    EXPECT_EQ(server().count("/auth/login"), 0);
}

TEST_F(SignIn, SignOutClearsTheSessionAndTheStoredToken) {
    sign_in();
    auto logout = harness().call("session_logout", {{"lang", "en"}});
    ASSERT_TRUE(logout.ok);
    EXPECT_EQ(logout.value, nullptr);
    auto log = server().requests();
    // sign_in() emptied the log, so the logout is the only request in it.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["path"], "/_api/auth/logout");
    EXPECT_EQ(log[0]["status"], 204);
    EXPECT_EQ(log[0]["hasAuth"], true);
    EXPECT_FALSE(stored_secret(account()).has_value());
    EXPECT_EQ(harness().token().value["code"], "SIGNED_OUT");

    // Nothing in memory: no request, and a stored token (say from another client) still goes.
    server().reset();
    store_with_secret_tool(account(), "left-behind");
    ASSERT_TRUE(harness().call("session_logout", {{"lang", "en"}}).ok);
    // The second call finds nothing in memory and nothing stored, and still has to succeed.
    ASSERT_TRUE(harness().call("session_logout", {{"lang", "en"}}).ok);
    EXPECT_TRUE(server().requests().empty());
    EXPECT_FALSE(stored_secret(account()).has_value());
}

// Uses a server of its own because stopping the shared one of ServiceTest would break the tests
// after it. The account name is read while the server still runs.
TEST(SignOut, StillClearsWhenTheServerIsDown) {
    auto server = std::make_unique<DevServer>();
    Harness harness(server_at(server->api_base()));
    auto account = server_at(server->api_base()).keyring_user();
    ASSERT_TRUE(harness.login().ok);
    ASSERT_TRUE(stored_secret(account).has_value());
    server->stop();

    // The request can't reach a server any more, yet the answer is the same as for a normal
    // sign-out.
    auto logout = harness.call("session_logout", {{"lang", "en"}});
    ASSERT_TRUE(logout.ok);
    EXPECT_EQ(logout.value, nullptr);
    EXPECT_FALSE(stored_secret(account).has_value());
    EXPECT_EQ(harness.token().value["code"], "SIGNED_OUT");
}

}  // namespace
}  // namespace kestrelin::session::testing
