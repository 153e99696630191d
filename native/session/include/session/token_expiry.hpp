#pragma once

#include <cstdint>
#include <string_view>

namespace kestrelin::session {

// Whether an access token must be replaced before use: it has 60 seconds or less to live, or
// its payload cannot be read. A readable payload without a usable "exp" never expires here.
bool expires_soon(std::string_view token);
bool expires_soon(std::string_view token, std::uint64_t now_seconds);

}  // namespace kestrelin::session
