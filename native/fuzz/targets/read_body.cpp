// A server's answer body: read, then carried to the page as every answer is.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bridge/json.hpp"
#include "session/read_body.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto body =
        kestrelin::session::read_body(std::string_view(reinterpret_cast<const char*>(data), size));
    auto copy = body;
    (void)kestrelin::bridge::to_page_text(copy);
    return 0;
}
