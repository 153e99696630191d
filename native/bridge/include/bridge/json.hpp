#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace kestrelin::bridge {

// Objects keep their insertion order: answers such as the server description and the error
// record have a fixed key order.
using Json = nlohmann::ordered_json;

// How deep arrays and objects may nest in any JSON that comes in (server answers, the page's
// calls). Copying and serialising a value recurse once per level, so a value nested deeper
// than this is never built.
inline constexpr int max_json_depth = 256;

// Parses text as JSON; nothing when it is not JSON or nests deeper than max_json_depth.
std::optional<Json> parse_bounded(std::string_view text);

// The one serialiser for every string that goes from the native side into the page. Never
// throws: invalid UTF-8 is replaced with U+FFFD.
std::string to_page_text(const Json& value);

}  // namespace kestrelin::bridge
