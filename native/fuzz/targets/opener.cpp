// An address the page asks to open in the browser, against this build's patterns.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "opener/allowed_urls.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto allowed = kestrelin::opener::AllowedUrls::from_build();
    const std::string_view url(reinterpret_cast<const char*>(data), size);
    (void)allowed.allows(url);
    for (const auto& pattern : allowed.patterns()) {
        (void)kestrelin::opener::glob_match(pattern, url);
        (void)kestrelin::opener::glob_match(url, pattern);
    }
    return 0;
}
