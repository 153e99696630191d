#pragma once

#include <string>
#include <string_view>

namespace kestrelin::shell {

// The Content-Security-Policy of the UI's HTML documents. connect-src follows the server:
// https gives https and wss of its host, http (loopback test builds) gives http and ws.
std::string content_security_policy(std::string_view server_origin);

}  // namespace kestrelin::shell
