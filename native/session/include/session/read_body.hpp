#pragma once

#include <string_view>

#include "bridge/json.hpp"

namespace kestrelin::session {

// An answer's body as JSON: null when empty, the parsed value when it is JSON, otherwise a
// string with the text. Invalid UTF-8 becomes U+FFFD first. Never fails.
bridge::Json read_body(std::string_view bytes);

}  // namespace kestrelin::session
