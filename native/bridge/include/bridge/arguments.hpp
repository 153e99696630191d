#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bridge/command_table.hpp"
#include "bridge/json.hpp"

namespace kestrelin::bridge {

// The arguments of one call, already checked against the command's table entry, so the
// accessors cannot fail for the names and types that entry lists.
class Arguments {
  public:
    const std::string& text(std::string_view name) const;
    bool boolean(std::string_view name) const;
    std::optional<bool> optional_boolean(std::string_view name) const;
    std::vector<std::string> text_list(std::string_view name) const;
    // Null when the caller gave no value or null.
    const Json& value(std::string_view name) const;

  private:
    friend std::variant<Arguments, std::string> extract_arguments(const CommandSpec&, Json);
    std::map<std::string, Json, std::less<>> m_values;
};

// Converts the call's argument object in table order. The first missing or mistyped argument
// gives the bridge's rejection message, naming the command and the argument. Keys the command
// does not know are ignored. The values are moved out of args, never copied.
std::variant<Arguments, std::string> extract_arguments(const CommandSpec& command, Json args);

}  // namespace kestrelin::bridge
