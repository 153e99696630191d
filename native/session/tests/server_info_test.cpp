/*
 * Checks the keyring account name that ServerInfo derives from its API base, the JSON text it
 * gives the page, and the values that come from the build settings. No server or keyring is
 * involved.
 */
#include <gtest/gtest.h>

#include "bridge/json.hpp"
#include "session/server_info.hpp"

namespace kestrelin::session {
namespace {

ServerInfo with_api_base(std::string api_base) {
    return ServerInfo{std::move(api_base), "", true, "1.0.0", false};
}

TEST(KeyringUser, TakesTheAuthorityAsWritten) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://app.kestrelin.io/_api", "refresh-token@app.kestrelin.io"},
        {"http://127.0.0.1:8080/_api", "refresh-token@127.0.0.1:8080"},
        {"http://127.0.0.1:8080", "refresh-token@127.0.0.1:8080"},
        {"app.kestrelin.io/_api", "refresh-token@app.kestrelin.io"},
        {"https://user@host/x", "refresh-token@user@host"},
        {"https://Host.Example:443/a/b", "refresh-token@Host.Example:443"},
        {"https://a://b/c", "refresh-token@a"},
        {"https://h%41st/_api", "refresh-token@h%41st"},
        {"", "refresh-token@"},
    };
    for (const auto& [api_base, user] : cases) {
        EXPECT_EQ(with_api_base(api_base).keyring_user(), user) << api_base;
    }
    // The path plays no part, so two API bases on one host share a stored token.
    EXPECT_EQ(with_api_base("https://h/one").keyring_user(),
              with_api_base("https://h/two").keyring_user());
}

TEST(ServerInfoJson, HasTheFiveKeysInOrder) {
    ServerInfo info{"http://127.0.0.1:1/_api", "http://127.0.0.1:1", false, "1.0.0", false};
    EXPECT_EQ(bridge::to_page_text(info.to_json()),
              R"({"apiBase":"http://127.0.0.1:1/_api","socketUrl":"http://127.0.0.1:1",)"
              R"("isProduction":false,"version":"1.0.0","store":false})");
}

TEST(ServerInfoJson, BuildSettingsGiveApiBaseUnderTheSocketOrigin) {
    auto info = ServerInfo::from_build();
    EXPECT_EQ(info.api_base, info.socket_url + "/_api");
    EXPECT_EQ(info.version, "1.0.0");
    EXPECT_FALSE(info.store);
}

}  // namespace
}  // namespace kestrelin::session
