/*
 * Checks what a new start of the program makes of the refresh token left in the keyring. A test
 * signs in with the fixture's harness, then builds a second harness for the same server, which
 * shares nothing with the first but the stored item, and restores with it. The outcome is read
 * from the answer, the server's count of refreshes and the item seen through secret-tool. A
 * refused token must be forgotten, while other failures must leave it for a later try.
 */
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "service_fixture.hpp"

namespace kestrelin::session::testing {
namespace {

using Restore = ServiceTest;

bridge::Answer restore(Harness& harness) {
    return harness.call("session_restore", {{"lang", "en"}});
}

// A loopback port that nothing listens on.
int closed_port() {
    // Binding without listening reserves a port long enough to learn its number; once the socket
    // is closed, a connection to it is refused at once and doesn't time out.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("no loopback port");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

TEST_F(Restore, NothingStoredIsSignedOutWithoutTraffic) {
    auto answer = restore(harness());
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, "signed-out");
    EXPECT_TRUE(server().requests().empty());
}

TEST_F(Restore, AStoredTokenSignsBackInAndIsRotated) {
    sign_in();
    auto first = stored_secret(account());
    // A second start of the program: a new state that finds only the stored token.
    Harness restarted(server_at(server().api_base()));
    auto answer = restore(restarted);
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, "signed-in");
    EXPECT_EQ(server().count("/auth/refresh"), 1);
    auto rotated = stored_secret(account());
    ASSERT_TRUE(rotated.has_value());
    // The refresh returned a new token and it was stored in place of the old one; keeping the old
    // one would leave the next start with a token already used.
    EXPECT_NE(rotated, first);

    // Signed in already: answered from memory.
    EXPECT_EQ(restore(restarted).value, "signed-in");
    EXPECT_EQ(server().count("/auth/refresh"), 1);
    EXPECT_TRUE(restarted.request("GET", "/devices").ok);
}

TEST_F(Restore, ARefusedTokenIsForgotten) {
    for (int status : {401, 403}) {
        // Signs in again in each pass, because the pass before ended with its token forgotten.
        sign_in();
        server().control("POST", "/fail-refresh", {{"status", status}});
        Harness restarted(server_at(server().api_base()));
        auto answer = restore(restarted);
        ASSERT_TRUE(answer.ok) << status;
        EXPECT_EQ(answer.value, "signed-out");
        EXPECT_FALSE(stored_secret(account()).has_value());
    }
}

TEST_F(Restore, OtherFailuresKeepTheStoredToken) {
    sign_in();
    auto stored = stored_secret(account());
    ASSERT_TRUE(stored.has_value());

    // A 500 says nothing about the token, so the restore fails as a call and doesn't answer
    // "signed-out".
    server().control("POST", "/fail-refresh", {{"status", 500}});
    Harness restarted(server_at(server().api_base()));
    auto refused = restore(restarted);
    ASSERT_FALSE(refused.ok);
    EXPECT_EQ(refused.value["status"], 500);
    EXPECT_EQ(stored_secret(account()), stored);

    // A success without tokens is an error too. It must not overwrite the stored token with
    // nothing.
    server().control("POST", "/fail-refresh", {{"status", 200}, {"body", {{"x", 1}}}});
    auto no_tokens = restore(restarted);
    ASSERT_FALSE(no_tokens.ok);
    EXPECT_EQ(no_tokens.value["message"], "The server's answer had no tokens.");
    EXPECT_EQ(stored_secret(account()), stored);

    // A stored token for a server where nothing listens.
    auto offline_server = server_at("http://127.0.0.1:" + std::to_string(closed_port()) + "/_api");
    // The keyring account depends on the server's address, so the token has to be planted under
    // the account of the unreachable one.
    store_with_secret_tool(offline_server.keyring_user(), *stored);
    Harness unreachable(offline_server);
    auto offline = restore(unreachable);
    ASSERT_FALSE(offline.ok);
    EXPECT_EQ(offline.value["code"], "NETWORK");
    EXPECT_EQ(offline.value["status"], 0);
    EXPECT_EQ(stored_secret(offline_server.keyring_user()), stored);
    // This item belongs to another account than the fixture's and would otherwise stay in the
    // keyring after the test.
    clear_stored(offline_server.keyring_user());

    // The retry once the server answers again succeeds with the kept token.
    auto retried = restore(restarted);
    ASSERT_TRUE(retried.ok);
    EXPECT_EQ(retried.value, "signed-in");
}

TEST_F(Restore, FindsAnItemThatAnotherClientStored) {
    sign_in();
    auto stored = stored_secret(account());
    // Removes the program's own item first, so that the only match is the one secret-tool stores.
    clear_stored(account());
    store_with_secret_tool(account(), *stored);
    Harness restarted(server_at(server().api_base()));
    EXPECT_EQ(restore(restarted).value, "signed-in");
}

TEST_F(Restore, SeveralMatchingItemsCountAsNone) {
    sign_in();
    auto stored = stored_secret(account());
    clear_stored(account());
    // The differing extra attributes keep these as two items, though both match the account. Both
    // hold a valid token, so it is their number alone that prevents the sign-in.
    store_with_secret_tool(account(), *stored, "one");
    store_with_secret_tool(account(), *stored, "two");
    Harness restarted(server_at(server().api_base()));
    EXPECT_EQ(restore(restarted).value, "signed-out");
    // Neither token was tried: the session doesn't pick one of several.
    EXPECT_EQ(server().count("/auth/refresh"), 0);
}

}  // namespace
}  // namespace kestrelin::session::testing
