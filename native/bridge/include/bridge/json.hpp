#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace kestrelin::bridge {

// Objects keep their insertion order: answers such as the server description and the error
// record have a fixed key order.
using Json = nlohmann::ordered_json;

// The one serialiser for every string that goes from the native side into the page. Never
// throws: invalid UTF-8 is replaced with U+FFFD.
std::string to_page_text(const Json& value);

}  // namespace kestrelin::bridge
