/*
 * Makes a random key of 64 hex digits and passes a message on only when it begins with that key.
 */
#include "bridge/caller_key.hpp"

#include <sodium.h>

#include <array>
#include <stdexcept>

#include "bridge/call.hpp"

namespace kestrelin::bridge {

CallerKey CallerKey::generate() {
    if (sodium_init() < 0) {
        throw std::runtime_error("the random number generator cannot be set up");
    }
    std::array<unsigned char, 32> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    std::array<char, (bytes.size() * 2) + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
    sodium_memzero(bytes.data(), bytes.size());
    CallerKey key{std::string(hex.data(), bytes.size() * 2)};
    sodium_memzero(hex.data(), hex.size());
    return key;
}

std::optional<std::string_view> keyed_call_text(std::string_view message, const CallerKey& key) {
    const std::string& expected = key.text();
    // An empty key would match any message, so it admits none. The length test also keeps the
    // comparison inside the message.
    if (expected.empty() || message.size() < expected.size()) {
        return std::nullopt;
    }
    // Takes the same time wherever the first difference lies.
    if (sodium_memcmp(message.data(), expected.data(), expected.size()) != 0) {
        return std::nullopt;
    }
    return message.substr(expected.size());
}

std::string refused_caller(std::string_view message, const CallerKey& key) {
    const std::string reason = "this page may not call the native side";
    // Without the right key the whole message is parsed, so the reason can still name the command
    // when it is bare JSON.
    auto call = parse_call(keyed_call_text(message, key).value_or(message));
    return call ? "command " + call->name + ": " + reason : reason;
}

}  // namespace kestrelin::bridge
