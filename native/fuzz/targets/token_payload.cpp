// An access token as the server hands it out: only its payload's "exp" is read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "session/token_expiry.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view token(reinterpret_cast<const char*>(data), size);
    (void)kestrelin::session::expires_soon(token, 1'800'000'000);
    (void)kestrelin::session::expires_soon(token, 0);
    return 0;
}
