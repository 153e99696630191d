// A refusal from the server: two bytes of status, then the body.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bridge/json.hpp"
#include "session/api_error.hpp"
#include "session/read_body.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Exactly two bytes go on, as a status with an empty body.
    if (size < 2) {
        return 0;
    }
    // The high byte comes first: 0x01 0x91 gives 256 + 145 = 401. Any value from 0 to 65535 can
    // occur, not just real HTTP statuses.
    const auto status = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
    auto body = kestrelin::session::read_body(
        std::string_view(reinterpret_cast<const char*>(data + 2), size - 2));
    auto error = kestrelin::session::ApiError::from_response(status, std::move(body));
    (void)kestrelin::bridge::to_page_text(error.to_json());
    return 0;
}
