/*
 * Tests the reading and checking of minisign signatures against a test key pair. minisign_sign
 * makes a signature over the sample package with a chosen key and trusted comment, and verify
 * gives no value when it accepts and a value when it refuses. Most tests change one thing, such as
 * the key, the package, the comment or the version, and expect a refusal.
 */
#include <gtest/gtest.h>

#include "support.hpp"
#include "updates/minisign.hpp"

namespace kestrelin::updates {
namespace {

using testing::base64;
using testing::minisign_sign;
using testing::test_key;

// The length is given because the text holds a NUL, where a plain C string would end: 1 + 17 + 1 +
// 10 = 29 bytes.
const std::string package = std::string(
    "\x7f"
    "ELF package bytes\0with a NUL",
    29);

TEST(Minisign, AcceptsAPrehashedSignatureWithTheAnnouncedVersion) {
    auto signature = minisign_sign(package, "test.key", "version:1.2.0 file:package");
    EXPECT_EQ(verify(test_key(), signature, package, "1.2.0"), std::nullopt);
    // The feed carries the signature file as base64 text.
    EXPECT_EQ(verify(test_key(), base64(signature), package, "1.2.0"), std::nullopt);
    // Without an announced version, the signed one is not compared.
    EXPECT_EQ(verify(test_key(), signature, package, std::nullopt), std::nullopt);
    // Hashed piece by piece, the package verifies the same.
    PackageHasher hasher;
    // Where the package is cut must not matter: the hash of 7 bytes and then the rest equals the
    // hash of the whole.
    hasher.update(package.substr(0, 7));
    hasher.update(package.substr(7));
    EXPECT_EQ(verify_hash(test_key(), signature, hasher.finish(), "1.2.0"), std::nullopt);
}

TEST(Minisign, RefusesLegacySignatures) {
    // A genuine legacy signature, and the attack it allows: a genuine prehashed signature marked
    // as legacy, which covers the 64 bytes of the package's hash as if they were a package.
    auto legacy = minisign_sign(package, "test.key", "version:1.2.0 file:package", true);
    // The reader already refuses the legacy form, before a key or a package comes into play.
    EXPECT_FALSE(Signature::read(legacy));
    EXPECT_NE(verify(test_key(), legacy, package, "1.2.0"), std::nullopt);
    auto genuine = minisign_sign(package, "test.key", "version:1.2.0 file:package");
    auto flipped = testing::as_legacy(genuine);
    EXPECT_NE(verify(test_key(), flipped, testing::blake2b(package), "1.2.0"), std::nullopt);
    // No version is announced here, so the refusal cannot come from the version test.
    EXPECT_NE(verify(test_key(), base64(flipped), testing::blake2b(package), std::nullopt),
              std::nullopt);
}

TEST(Minisign, RefusesAChangedByte) {
    auto signature = minisign_sign(package, "test.key", "version:1.2.0");
    // First, middle and last byte. Flipping the lowest bit makes sure that the byte really
    // differs.
    for (std::size_t at : {std::size_t{0}, package.size() / 2, package.size() - 1}) {
        auto changed = package;
        changed[at] = static_cast<char>(changed[at] ^ 0x01);
        EXPECT_NE(verify(test_key(), signature, changed, "1.2.0"), std::nullopt) << at;
    }
    EXPECT_NE(verify(test_key(), signature, package + "x", "1.2.0"), std::nullopt);
}

TEST(Minisign, RefusesAnotherKey) {
    // The signature is genuine and its version fits, so only the key can be the reason to refuse.
    auto signature = minisign_sign(package, "other.key", "version:1.2.0");
    EXPECT_NE(verify(test_key(), signature, package, "1.2.0"), std::nullopt);
}

TEST(Minisign, TheSignedVersionMustBeTheAnnouncedOne) {
    auto signature = minisign_sign(package, "test.key", "timestamp:1 version:1.1.0 file:x");
    EXPECT_EQ(verify(test_key(), signature, package, "1.1.0"), std::nullopt);
    EXPECT_NE(verify(test_key(), signature, package, "1.2.0"), std::nullopt);
    // A signature that names no version is refused when one is announced.
    EXPECT_NE(verify(test_key(), minisign_sign(package, "test.key", "timestamp:1 file:x"), package,
                     "1.1.0"),
              std::nullopt);
    // The field name must start its word, so "myversion:" does not count as "version:".
    EXPECT_NE(
        verify(test_key(), minisign_sign(package, "test.key", "myversion:1.1.0"), package, "1.1.0"),
        std::nullopt);
}

TEST(Minisign, RefusesAChangedTrustedComment) {
    auto signature = minisign_sign(package, "test.key", "version:1.1.0 file:x");
    auto at = signature.find("version:1.1.0");
    ASSERT_NE(at, std::string::npos);
    auto changed = signature;
    // Both texts are 13 characters long, so one digit changes and the layout of the signature file
    // stays intact.
    changed.replace(at, 13, "version:1.2.0");
    EXPECT_NE(verify(test_key(), changed, package, "1.2.0"), std::nullopt);
    // With no version to compare, the refusal has to come from the signature that covers the
    // trusted comment.
    EXPECT_NE(verify(test_key(), changed, package, std::nullopt), std::nullopt);
}

TEST(Minisign, ReadersRefuseMalformedText) {
    // These texts lack lines, hold too little data or are not valid base64.
    for (const char* text :
         {"", "untrusted comment: x", "untrusted comment: x\nRWQ=\n", "bm90IGEgc2lnbmF0dXJl",
          "untrusted comment: a\n!!!\ntrusted comment: b\nx"}) {
        EXPECT_FALSE(Signature::read(text)) << text;
        EXPECT_NE(verify(test_key(), text, package, std::nullopt), std::nullopt);
    }
    EXPECT_FALSE(PublicKey::from_setting(""));
    EXPECT_FALSE(PublicKey::from_setting("not base64 at all"));
    // The bare key line is refused without the comment line above it; the next test shows the same
    // line accepted with one.
    EXPECT_FALSE(PublicKey::from_file("RWSSR+rODkyOOokLTXQlTeXZG4uPbrXIRU0Gno7HrenczgXNC4as3Q8B"));
}

TEST(Minisign, ThePublicKeySettingIsTheBase64OfTheKeyFile) {
    auto from_file = test_key();
    auto text =
        "untrusted comment: minisign public key 3A8E4C0ECEEA4792\n"
        "RWSSR+rODkyOOokLTXQlTeXZG4uPbrXIRU0Gno7HrenczgXNC4as3Q8B\n";
    auto from_setting = PublicKey::from_setting(base64(text));
    ASSERT_TRUE(from_setting);
    // The text above must be the public half of the pair that test_key loads, so replacing the
    // pair means changing both.
    EXPECT_EQ(from_setting->key, from_file.key);
    EXPECT_EQ(from_setting->key_id, from_file.key_id);
}

TEST(Minisign, SignedVersionField) {
    EXPECT_EQ(signed_version("timestamp:5 version:1.2.3 file:a"), "1.2.3");
    EXPECT_EQ(signed_field("timestamp:5 version:1.2.3 file:a.deb", "file:"), "a.deb");
    EXPECT_EQ(signed_version("version:1.2.3"), "1.2.3");
    // The whole word belongs to the field "file:". A plain search for "version:" would wrongly
    // find one inside it.
    EXPECT_EQ(signed_version("file:version:1.2.3"), std::nullopt);
    EXPECT_EQ(signed_version(""), std::nullopt);
}

}  // namespace
}  // namespace kestrelin::updates
