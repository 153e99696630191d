#include "bridge/json.hpp"

namespace kestrelin::bridge {

std::string to_page_text(const Json& value) {
    // ensure_ascii keeps U+2028/U+2029 and every other non-ASCII character as escapes, so the
    // text is inert wherever the page puts it.
    return value.dump(-1, ' ', true, Json::error_handler_t::replace);
}

}  // namespace kestrelin::bridge
