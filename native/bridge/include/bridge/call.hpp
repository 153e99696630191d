#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "bridge/json.hpp"

namespace kestrelin::bridge {

// One call from the page, as its JSON text {"name": ..., "args": ...} reads.
struct Call {
    std::string name;
    Json args;  // an empty object when the call has none
};

// Nothing when the text is not such an object, or nests deeper than max_json_depth: the bridge
// refuses those as malformed.
std::optional<Call> parse_call(std::string_view text);

}  // namespace kestrelin::bridge
