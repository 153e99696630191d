/*
 * Reads a message as a JSON object with a string name; anything else gives nothing.
 */
#include "bridge/call.hpp"

namespace kestrelin::bridge {

std::optional<Call> parse_call(std::string_view text) {
    auto parsed = parse_bounded(text);
    if (!parsed || !parsed->is_object()) {
        return std::nullopt;
    }
    auto name = parsed->find("name");
    if (name == parsed->end() || !name->is_string()) {
        return std::nullopt;
    }
    Call call{std::move(name->get_ref<std::string&>()), Json::object()};
    // Without args the call keeps its empty object; args of other types pass unchecked here.
    if (auto args = parsed->find("args"); args != parsed->end()) {
        call.args = std::move(*args);
    }
    return call;
}

}  // namespace kestrelin::bridge
