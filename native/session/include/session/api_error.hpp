#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/json.hpp"

namespace kestrelin::http {
struct TransportError;
}  // namespace kestrelin::http

namespace kestrelin::session {

// The one error record of the session commands.
struct ApiError {
    std::uint16_t status = 0;
    std::string message;
    std::optional<std::string> code;
    std::optional<bridge::Json> body;

    // Refused by the program before sending, or a success answer it cannot use.
    static ApiError local(std::string message);
    // There is no usable session.
    static ApiError signed_out();
    // No usable HTTP answer: "TIMEOUT" when a time-out of the client ran out, else "NETWORK".
    static ApiError network(const http::TransportError& error);
    // A server answer outside 200-299, with its decoded body.
    static ApiError from_response(std::uint16_t status, bridge::Json body);

    // {"body", "code", "message", "status"}, all four always present, in that order.
    bridge::Json to_json() const;
};

// The standard reason phrase of a registered HTTP status code, or empty when it has none.
std::string_view reason_phrase(std::uint16_t status);

inline constexpr std::string_view method_refused = "This method can't be used.";
inline constexpr std::string_view path_refused = "This address can't be used.";
inline constexpr std::string_view no_tokens = "The server's answer had no tokens.";

}  // namespace kestrelin::session
