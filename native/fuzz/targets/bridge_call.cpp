// A call posted by the page: parsed, then its arguments extracted for every command there is.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bridge/arguments.hpp"
#include "bridge/call.hpp"
#include "bridge/command_table.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrelin::bridge;
    auto call = parse_call(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!call) {
        return 0;
    }
    for (auto table : {own_commands(), shell_services()}) {
        for (const auto& command : table) {
            auto extracted = extract_arguments(command, call->args);
            if (auto* arguments = std::get_if<Arguments>(&extracted)) {
                for (const auto& spec : command.args) {
                    (void)to_page_text(arguments->value(spec.name));
                }
            }
        }
    }
    (void)find_command(own_commands(), call->name);
    return 0;
}
