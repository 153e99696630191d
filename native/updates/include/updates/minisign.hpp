#pragma once

#include <array>
#include <cstdint>
#include <memory>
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

// A minisign signature file, read but not yet checked. Only the prehashed form ("ED", over the
// BLAKE2b-512 hash of the data) is taken; a legacy signature ("Ed") does not read.
struct Signature {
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
// The value of the field named `field` (with its colon, as "file:").
std::optional<std::string> signed_field(std::string_view trusted_comment, std::string_view field);

// The BLAKE2b-512 hash that a prehashed signature covers.
using PackageHash = std::array<std::uint8_t, 64>;

// Hashes a package piece by piece, as it arrives.
class PackageHasher {
  public:
    PackageHasher();
    ~PackageHasher();
    PackageHasher(const PackageHasher&) = delete;
    PackageHasher& operator=(const PackageHasher&) = delete;
    void update(std::string_view bytes);
    PackageHash finish();

  private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Checks `data` against the signature made with `key`, and the trusted comment against the
// global signature. With `expected_version`, the trusted comment must also carry that version.
// Nothing when all holds, otherwise the reason.
std::optional<std::string> verify(const PublicKey& key, std::string_view signature_text,
                                  std::string_view data,
                                  std::optional<std::string_view> expected_version);
// The same for a package known by its hash.
std::optional<std::string> verify_hash(const PublicKey& key, std::string_view signature_text,
                                       const PackageHash& hash,
                                       std::optional<std::string_view> expected_version);

}  // namespace kestrelin::updates
