#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrelin::updates {

// A minisign public key: the key id and the Ed25519 key.
struct PublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};

    // From the text of a minisign public-key file ("untrusted comment: ..." and the key line).
    static std::optional<PublicKey> from_file(std::string_view text);
    // From the base64 text of such a file, as the build setting holds it.
    static std::optional<PublicKey> from_setting(std::string_view base64_text);
};

// A minisign signature file, read but not yet checked.
struct Signature {
    bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 hash of the data
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};  // over signature + trusted comment

    // From the file's text, or from the base64 text of the file (the form a feed carries).
    // Nothing for anything that is not a well-formed signature file; never throws.
    static std::optional<Signature> read(std::string_view text);
};

// The value of the "version:" field among the trusted comment's space-separated fields.
std::optional<std::string> signed_version(std::string_view trusted_comment);

// Checks `data` against the signature made with `key`, and the trusted comment against the
// global signature. With `expected_version`, the trusted comment must also carry that version.
// Nothing when all holds, otherwise the reason.
std::optional<std::string> verify(const PublicKey& key, std::string_view signature_text,
                                  std::string_view data,
                                  std::optional<std::string_view> expected_version);

}  // namespace kestrelin::updates
