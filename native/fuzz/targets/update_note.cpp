/*
 * Runs the note reader twice on the same input, with its optional second argument set and then
 * empty.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "updates/note.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrelin::updates;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)read_note(text, 1'800'000'000, "1.0.0");
    (void)read_note(text, std::nullopt, "1.0.0");
    return 0;
}
