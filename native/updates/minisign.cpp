/*
 * Reads minisign public keys and signatures and decides whether a package matches them, with
 * libsodium doing the cryptography. Text is split into lines, its base64 parts are decoded and
 * their bytes are cut at fixed offsets into keys, ids and signatures. A package is judged by its
 * hash, which PackageHasher can build while the package is still arriving; verify hashes data held
 * in memory and hands over to verify_hash. Parsing failures come back as empty optionals, which
 * verify_hash turns into a reason.
 */
#include "updates/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <vector>

#include "updates/version.hpp"

namespace kestrelin::updates {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment:";
// The space belongs to the prefix: what follows it must be exactly the text that the global
// signature covers.
constexpr std::string_view trusted_prefix = "trusted comment: ";

bool sodium_ready() {
    // sodium_init returns 1 when the library was already set up, so only a negative result is a
    // failure. The static keeps the first answer for the whole run.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::optional<std::vector<std::uint8_t>> from_base64(std::string_view text) {
    if (!sodium_ready()) {
        return std::nullopt;
    }
    // Four characters give three bytes; the extra 3 cover an incomplete last group. A 56-character
    // key line gets 45 bytes of room for its 42.
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, the decoder succeeds even when it stops early at a foreign character,
    // so the end must be compared as well.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \t\r\n", &length,
                          &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    out.resize(length);
    return out;
}

// The lines of a text, without their line ends; a last empty line is dropped.
std::vector<std::string_view> lines(std::string_view text) {
    // The views point into the text, which must outlive them. "a\r\nb\n" gives "a" and "b".
    std::vector<std::string_view> out;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        out.push_back(line);
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return out;
}

// The caller must have checked that N bytes can be read at `from`.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& target, const std::uint8_t* from) {
    std::copy(from, from + N, target.begin());
}

std::optional<Signature> read_file(std::string_view text) {
    auto all = lines(text);
    if (all.size() != 4 || !all[0].starts_with(untrusted_prefix) ||
        !all[2].starts_with(trusted_prefix)) {
        return std::nullopt;
    }
    auto main = from_base64(all[1]);
    auto global = from_base64(all[3]);
    // The main line holds 74 bytes: the algorithm at 0, the key id at 2 and the signature at 10.
    // These sizes make the fixed offsets below valid.
    if (!main || main->size() != 2 + 8 + 64 || !global || global->size() != 64) {
        return std::nullopt;
    }
    // Only prehashed signatures ("ED"): the key does not bind the algorithm, so a legacy
    // signature ("Ed") would let anyone turn a genuine prehashed signature into one that verifies
    // the 64-byte hash of the genuine package as if it were the package.
    if ((*main)[0] != 'E' || (*main)[1] != 'D') {
        return std::nullopt;
    }
    Signature signature;
    copy_into(signature.key_id, main->data() + 2);
    copy_into(signature.signature, main->data() + 10);
    signature.trusted_comment = std::string(all[2].substr(trusted_prefix.size()));
    copy_into(signature.global_signature, global->data());
    return signature;
}

bool ed25519_valid(const std::array<std::uint8_t, 64>& signature, const std::uint8_t* data,
                   std::size_t size, const PublicKey& key) {
    return crypto_sign_verify_detached(signature.data(), data, size, key.key.data()) == 0;
}

}  // namespace

std::optional<PublicKey> PublicKey::from_file(std::string_view text) {
    auto all = lines(text);
    if (all.size() != 2 || !all[0].starts_with(untrusted_prefix)) {
        return std::nullopt;
    }
    auto bytes = from_base64(all[1]);
    // A key is marked "Ed" although the signatures accepted here are marked "ED": the two marks
    // are not interchangeable.
    if (!bytes || bytes->size() != 2 + 8 + 32 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
        return std::nullopt;
    }
    PublicKey key;
    copy_into(key.key_id, bytes->data() + 2);
    copy_into(key.key, bytes->data() + 10);
    return key;
}

std::optional<PublicKey> PublicKey::from_setting(std::string_view base64_text) {
    auto text = from_base64(base64_text);
    if (!text) {
        return std::nullopt;
    }
    return from_file(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
}

std::optional<Signature> Signature::read(std::string_view text) {
    // Base64 has no colon, so the prefix tells the plain file from its encoded form.
    if (text.starts_with(untrusted_prefix)) {
        return read_file(text);
    }
    auto decoded = from_base64(text);
    if (!decoded) {
        return std::nullopt;
    }
    return read_file(
        std::string_view(reinterpret_cast<const char*>(decoded->data()), decoded->size()));
}

std::optional<std::string> signed_version(std::string_view trusted_comment) {
    return signed_field(trusted_comment, "version:");
}

std::optional<std::string> signed_field(std::string_view trusted_comment, std::string_view field) {
    while (!trusted_comment.empty()) {
        auto end = trusted_comment.find(' ');
        auto word = trusted_comment.substr(0, end);
        // The first match wins: in "file:a.deb version:1.2", "version:" gives "1.2". A field with
        // nothing after its colon gives an empty string, not nothing.
        if (word.starts_with(field)) {
            return std::string(word.substr(field.size()));
        }
        if (end == std::string_view::npos) {
            break;
        }
        trusted_comment.remove_prefix(end + 1);
    }
    return std::nullopt;
}

struct PackageHasher::State {
    crypto_generichash_state hash;
};

PackageHasher::PackageHasher() : m_state(std::make_unique<State>()) {
    (void)sodium_ready();
    // No key, and a 64-byte output, which must equal the length asked for in finish.
    crypto_generichash_init(&m_state->hash, nullptr, 0, crypto_generichash_BYTES_MAX);
}

// Defined here because unique_ptr needs the complete State to delete it.
PackageHasher::~PackageHasher() = default;

void PackageHasher::update(std::string_view bytes) {
    crypto_generichash_update(&m_state->hash, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                              bytes.size());
}

// Ends the hash: the hasher takes no further pieces afterwards.
PackageHash PackageHasher::finish() {
    PackageHash out{};
    crypto_generichash_final(&m_state->hash, out.data(), out.size());
    return out;
}

std::optional<std::string> verify(const PublicKey& key, std::string_view signature_text,
                                  std::string_view data,
                                  std::optional<std::string_view> expected_version) {
    PackageHasher hasher;
    hasher.update(data);
    return verify_hash(key, signature_text, hasher.finish(), expected_version);
}

// The order matters: the version is read from the trusted comment only after the global signature
// has vouched for that comment.
std::optional<std::string> verify_hash(const PublicKey& key, std::string_view signature_text,
                                       const PackageHash& hash,
                                       std::optional<std::string_view> expected_version) {
    if (!sodium_ready()) {
        return "the signature library could not start";
    }
    auto signature = Signature::read(signature_text);
    if (!signature) {
        return "the update's signature is not a minisign signature";
    }
    if (signature->key_id != key.key_id) {
        return "the update is signed with another key";
    }
    // The signed message is the 64-byte hash itself, not the package.
    if (!ed25519_valid(signature->signature, hash.data(), hash.size(), key)) {
        return "the update's signature does not match the package";
    }
    // The global signature covers the 64 signature bytes followed by the comment without its
    // prefix: "version:1.2.3" makes 77 bytes.
    std::vector<std::uint8_t> global(signature->signature.begin(), signature->signature.end());
    global.insert(global.end(), signature->trusted_comment.begin(),
                  signature->trusted_comment.end());
    if (!ed25519_valid(signature->global_signature, global.data(), global.size(), key)) {
        return "the update's trusted comment does not match its signature";
    }
    if (expected_version) {
        auto recorded = signed_version(signature->trusted_comment);
        auto announced = Version::parse(*expected_version);
        auto signed_as = recorded ? Version::parse(*recorded) : std::nullopt;
        // Compares canonical texts because == ignores build metadata: 1.2.0+1 and 1.2.0+2 differ
        // here, while v1.2.0 and 1.2.0 agree. A missing or unreadable version is refused too.
        if (!announced || !signed_as || signed_as->text() != announced->text()) {
            return "the update's signed version differs from the announced one";
        }
    }
    return std::nullopt;
}

}  // namespace kestrelin::updates
