#pragma once

#include <string>

#include "bridge/json.hpp"

namespace kestrelin::session {

// The server and build description, fixed at build time.
struct ServerInfo {
    std::string api_base;
    std::string socket_url;
    bool is_production;
    std::string version;
    bool store;

    // The one built from this program's build settings.
    static ServerInfo from_build();

    // The account name under which the refresh token of this server is kept.
    std::string keyring_user() const;

    // {"apiBase", "socketUrl", "isProduction", "version", "store"}, in that order.
    bridge::Json to_json() const;
};

}  // namespace kestrelin::session
