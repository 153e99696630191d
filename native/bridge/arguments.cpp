/*
 * Checks a command's JSON arguments against its declared list and hands them out by name.
 * extract_arguments() comes first: it tests the declared arguments with fits() and moves them into
 * an Arguments, or returns a message that names the command. The getters rely on that check and do
 * not repeat it.
 */
#include "bridge/arguments.hpp"

#include <algorithm>

namespace kestrelin::bridge {
namespace {

// Lives as long as the program, so value() can return a reference even for an absent argument.
const Json null_value = nullptr;

std::string_view expected_kind(ArgType type) {
    switch (type) {
        case ArgType::Text:
            return "a string";
        case ArgType::Boolean:
        case ArgType::OptionalBoolean:
            return "a boolean";
        case ArgType::Object:
            return "an object";
        case ArgType::OptionalAny:
            return "any value";
        case ArgType::TextList:
            return "an array of strings";
    }
    return "a value";
}

bool fits(ArgType type, const Json& value) {
    switch (type) {
        case ArgType::Text:
            return value.is_string();
        case ArgType::Boolean:
            return value.is_boolean();
        case ArgType::OptionalBoolean:
            return value.is_boolean() || value.is_null();
        case ArgType::Object:
            return value.is_object();
        case ArgType::OptionalAny:
            return true;
        case ArgType::TextList:
            // An empty array passes, as all_of holds for no items.
            return value.is_array() &&
                   std::ranges::all_of(value, [](const Json& item) { return item.is_string(); });
    }
    return false;
}

bool optional(ArgType type) {
    // Tells which arguments may be left out. An OptionalBoolean may also be given as null; fits()
    // allows for that.
    return type == ArgType::OptionalBoolean || type == ArgType::OptionalAny;
}

}  // namespace

// The name must be a declared Text argument, because the search result is used without a test for
// end(); boolean() and text_list() ask the same for their types. The reference is valid only as
// long as this Arguments.
const std::string& Arguments::text(std::string_view name) const {
    return m_values.find(name)->second.get_ref<const std::string&>();
}

bool Arguments::boolean(std::string_view name) const {
    return m_values.find(name)->second.get<bool>();
}

std::optional<bool> Arguments::optional_boolean(std::string_view name) const {
    // An absent argument arrives as null_value, so absent and null both give nothing, while false
    // stays distinct.
    const auto& value = this->value(name);
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    return std::nullopt;
}

std::vector<std::string> Arguments::text_list(std::string_view name) const {
    return m_values.find(name)->second.get<std::vector<std::string>>();
}

const Json& Arguments::value(std::string_view name) const {
    auto found = m_values.find(name);
    return found == m_values.end() ? null_value : found->second;
}

std::variant<Arguments, std::string> extract_arguments(const CommandSpec& command, Json args) {
    const std::string prefix = "command " + std::string(command.name) + ": ";
    // No arguments at all (null) reads as an empty object, so a missing one is named below.
    if (!args.is_object() && !args.is_null()) {
        return prefix + "the arguments must be an object";
    }
    Arguments result;
    for (const auto& spec : command.args) {
        auto found = args.is_object() ? args.find(spec.name) : args.end();
        if (!args.is_object() || found == args.end()) {
            if (optional(spec.type)) {
                continue;
            }
            return prefix + "missing argument '" + std::string(spec.name) + "'";
        }
        if (!fits(spec.type, *found)) {
            return prefix + "argument '" + std::string(spec.name) + "' must be " +
                   std::string(expected_kind(spec.type));
        }
        // args is this function's own object, so its values can be moved out. Keys the command
        // does not declare are ignored.
        result.m_values.emplace(std::string(spec.name), std::move(*found));
    }
    return result;
}

}  // namespace kestrelin::bridge
