/*
 * Gives one input to the readers of signatures, public keys and signed fields, then to the package
 * check for three kinds, and last to the whole verification.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "updates/minisign.hpp"
#include "updates/package_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrelin::updates;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)Signature::read(text);
    (void)PublicKey::from_setting(text);
    (void)PublicKey::from_file(text);
    (void)signed_version(text);
    (void)signed_field(text, "file:");
    // Both text arguments are the same input, so this loop does not try two that differ.
    for (auto kind : {kestrelin::config::PackageKind::AppImage, kestrelin::config::PackageKind::Deb,
                      kestrelin::config::PackageKind::Rpm}) {
        (void)check_package_kind(kind, text, text, true);
    }
    // The whole check, with the input as the signature and as the data.
    static const PublicKey key{};
    (void)verify(key, text, text, std::string_view("1.0.0"));
    return 0;
}
