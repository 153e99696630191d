// The method and path of a proxied call, as the page sends them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "session/proxy_rules.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)kestrelin::session::checked_method(text);
    auto path = kestrelin::session::checked_path(text);
    // What passes is sent exactly as given.
    if (path.ok() && path.value() != text) {
        __builtin_trap();
    }
    return 0;
}
