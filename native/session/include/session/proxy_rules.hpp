#pragma once

#include <string>

#include "session/result.hpp"

namespace kestrelin::session {

// Exactly "GET", "POST", "PUT", "PATCH" or "DELETE"; anything else is refused locally.
Result<std::string> checked_method(std::string method);

// A path under the REST base that stays there and keeps away from the refresh endpoint; it is
// tested on the raw text and passes unchanged, or is refused locally.
Result<std::string> checked_path(std::string path);

}  // namespace kestrelin::session
