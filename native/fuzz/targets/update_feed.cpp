/*
 * Reads the input as a feed answered with status 200, once for each of two package kinds, then as
 * a bare version string.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "updates/feed.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrelin::updates;
    static const Version running = *Version::parse("1.0.0");
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (auto kind : {PackageKind::Deb, PackageKind::AppImage}) {
        (void)read_feed(200, text, kind, running);
    }
    (void)Version::parse(text);
    return 0;
}
