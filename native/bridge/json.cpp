#include "bridge/json.hpp"

namespace kestrelin::bridge {

std::optional<Json> parse_bounded(std::string_view text) {
    // The parser itself keeps its nesting on the heap; the callback drops every container past
    // the bound before it is built, and the flag turns the whole value down.
    bool too_deep = false;
    auto value = Json::parse(
        text,
        [&too_deep](int depth, Json::parse_event_t event, Json& /*parsed*/) {
            if ((event == Json::parse_event_t::object_start ||
                 event == Json::parse_event_t::array_start) &&
                depth >= max_json_depth) {
                too_deep = true;
                return false;
            }
            return true;
        },
        false);
    if (too_deep || value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

std::string to_page_text(const Json& value) {
    // ensure_ascii keeps U+2028/U+2029 and every other non-ASCII character as escapes, so the
    // text is inert wherever the page puts it.
    return value.dump(-1, ' ', true, Json::error_handler_t::replace);
}

}  // namespace kestrelin::bridge
