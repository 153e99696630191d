#pragma once

#include <span>
#include <string_view>

namespace kestrelin::bridge {

enum class ArgType {
    Text,             // a JSON string, required
    Boolean,          // a JSON boolean, required
    OptionalBoolean,  // a JSON boolean, or absent or null
    OptionalAny,      // any JSON value; absent counts as null
    Object,           // a JSON object, required
    TextList,         // a JSON array of strings, required
};

enum class Threading { Sync, Async };

struct ArgSpec {
    std::string_view name;
    ArgType type;
};

struct CommandSpec {
    std::string_view name;
    std::span<const ArgSpec> args;
    Threading threading;
};

// The program's own commands, with their arguments in extraction order.
std::span<const CommandSpec> own_commands();

// The shell's built-in services, reached by names with the service prefix.
std::span<const CommandSpec> shell_services();

inline constexpr std::string_view service_prefix = "shell:";

// Exact, case-sensitive lookup; nullptr when the name is not in the table.
const CommandSpec* find_command(std::span<const CommandSpec> table, std::string_view name);

}  // namespace kestrelin::bridge
