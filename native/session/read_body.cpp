#include "session/read_body.hpp"

namespace kestrelin::session {

using bridge::Json;

namespace {

// The text with every invalid UTF-8 sequence replaced by U+FFFD, by way of the JSON library's
// own replacing serialiser: it writes a valid JSON string literal, which parses back to the
// repaired text.
std::string repaired_utf8(std::string_view bytes) {
    auto literal = Json(std::string(bytes)).dump(-1, ' ', false, Json::error_handler_t::replace);
    return Json::parse(literal).get<std::string>();
}

}  // namespace

Json read_body(std::string_view bytes) {
    if (bytes.empty()) {
        return nullptr;
    }
    auto text = repaired_utf8(bytes);
    // An answer nested deeper than the bound reads as text, like any other answer that is not
    // JSON this program can carry.
    auto parsed = bridge::parse_bounded(text);
    if (!parsed) {
        return text;
    }
    return std::move(*parsed);
}

}  // namespace kestrelin::session
