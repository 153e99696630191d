/*
 * Builds the HTTP client settings for one kind of update transfer: the origin's scheme decides
 * where redirects may lead, the kind decides the time and body limits.
 */
#include "updates/transfer.hpp"

namespace kestrelin::updates {

http::HttpSettings transfer_settings(Transfer kind, std::string_view update_origin,
                                     std::string user_agent) {
    const bool secure = update_origin.starts_with("https:");
    http::HttpSettings settings{
        .user_agent = std::move(user_agent),
        .redirects =
            http::HttpRedirects{.max = max_redirects, .schemes = secure ? "https" : "http,https"},
    };
    if (kind == Transfer::Feed) {
        settings.timeouts = http::HttpTimeouts{.connect = connect_limit, .total = feed_time_limit};
        settings.limits.max_body = feed_max_body;
    } else {
        // A zero total means no overall limit, so a large package may take its time; the low-speed
        // pair ends a transfer that stalls.
        settings.timeouts = http::HttpTimeouts{.connect = connect_limit,
                                               .total = std::chrono::milliseconds(0),
                                               .low_speed_bytes = package_low_speed_bytes,
                                               .low_speed_time = package_low_speed_time};
        settings.limits.max_body = package_max_body;
    }
    return settings;
}

}  // namespace kestrelin::updates
