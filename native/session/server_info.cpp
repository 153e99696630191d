#include "session/server_info.hpp"

#include "config/build_config.hpp"
#include "config/build_identity.hpp"

namespace kestrelin::session {

ServerInfo ServerInfo::from_build() {
    return ServerInfo{
        .api_base = std::string(config::server_origin) + "/_api",
        .socket_url = std::string(config::server_origin),
        .is_production = config::server_origin == config::production_origin,
        .version = std::string(config::version),
        .store = false,
    };
}

std::string ServerInfo::keyring_user() const {
    // The authority as written: after the first "://", up to a second "://" if there is one,
    // then up to the first "/". Nothing is lower-cased, decoded or checked.
    std::string_view host = api_base;
    constexpr std::string_view separator = "://";
    if (auto start = host.find(separator); start != std::string_view::npos) {
        host.remove_prefix(start + separator.size());
        if (auto next = host.find(separator); next != std::string_view::npos) {
            host = host.substr(0, next);
        }
    }
    if (auto slash = host.find('/'); slash != std::string_view::npos) {
        host = host.substr(0, slash);
    }
    return "refresh-token@" + std::string(host);
}

bridge::Json ServerInfo::to_json() const {
    return bridge::Json{{"apiBase", api_base},
                        {"socketUrl", socket_url},
                        {"isProduction", is_production},
                        {"version", version},
                        {"store", store}};
}

}  // namespace kestrelin::session
