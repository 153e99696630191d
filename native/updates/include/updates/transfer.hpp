#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "http/http_client.hpp"

namespace kestrelin::updates {

// The two kinds of transfer, each with limits of its own: the feed is small and quick; a package
// is large and may come slowly, from elsewhere through redirects.
enum class Transfer { Feed, Package };

inline constexpr std::chrono::seconds connect_limit{10};
// A feed is a small document: a host that does not answer, or sends more than a feed can be,
// must not hold the checks up for long, nor fill the memory.
inline constexpr std::chrono::seconds feed_time_limit{30};
inline constexpr std::size_t feed_max_body = std::size_t{1} << 20;
// A package may take long on a slow link, and that is fine as long as it moves: no total limit,
// but a floor of 1 KiB/s over a minute. It goes to a file, bounded all the same.
inline constexpr long package_low_speed_bytes = 1024;
inline constexpr std::chrono::seconds package_low_speed_time{60};
inline constexpr std::size_t package_max_body = std::size_t{1} << 30;
inline constexpr long max_redirects = 5;

// The HTTP client settings for one kind of transfer of updates published at `update_origin`.
// Redirects never step down from https: from an https origin they go to https only, from a plain
// http one (local test builds) to either.
http::HttpSettings transfer_settings(Transfer kind, std::string_view update_origin,
                                     std::string user_agent);

}  // namespace kestrelin::updates
