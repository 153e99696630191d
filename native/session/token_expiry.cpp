#include "session/token_expiry.hpp"

#include <sodium.h>

#include <chrono>
#include <string>

#include "bridge/json.hpp"

namespace kestrelin::session {
namespace {

constexpr std::uint64_t margin_seconds = 60;

// The payload part of a JWT, decoded as canonical unpadded base64url; false when it is not.
bool decode_payload(std::string_view token, std::string& out) {
    auto first = token.find('.');
    auto part = token.substr(first + 1);
    if (auto second = part.find('.'); second != std::string_view::npos) {
        part = part.substr(0, second);
    }
    while (!part.empty() && part.back() == '=') {
        part.remove_suffix(1);
    }
    out.resize(part.size() * 3 / 4 + 1);
    std::size_t length = 0;
    // Without an end pointer the whole text must decode; the variant refuses padding and
    // stray bits.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), part.data(),
                          part.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0) {
        return false;
    }
    out.resize(length);
    return true;
}

}  // namespace

bool expires_soon(std::string_view token, std::uint64_t now_seconds) {
    if (token.find('.') == std::string_view::npos) {
        return true;
    }
    std::string payload;
    if (!decode_payload(token, payload)) {
        return true;
    }
    auto parsed = bridge::parse_bounded(payload);
    if (!parsed) {
        return true;
    }
    const auto& claims = *parsed;
    if (!claims.is_object()) {
        return false;
    }
    auto exp = claims.find("exp");
    if (exp == claims.end()) {
        return false;
    }
    std::uint64_t expiry = 0;
    if (exp->is_number_unsigned()) {
        expiry = exp->get<std::uint64_t>();
    } else if (exp->is_number_integer() && exp->get<std::int64_t>() >= 0) {
        expiry = static_cast<std::uint64_t>(exp->get<std::int64_t>());
    } else {
        return false;  // negative, fractional or not a number: used until the server refuses
    }
    return expiry <= now_seconds + margin_seconds;
}

bool expires_soon(std::string_view token) {
    auto since_epoch = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    return expires_soon(token, since_epoch < 0 ? 0 : static_cast<std::uint64_t>(since_epoch));
}

}  // namespace kestrelin::session
