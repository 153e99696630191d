// A message posted by the page: its caller key checked, the call after it parsed, then its
// arguments extracted for every command there is. A message without the key is parsed whole as
// well, so that the call reader meets every input too.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bridge/arguments.hpp"
#include "bridge/call.hpp"
#include "bridge/caller_key.hpp"
#include "bridge/command_table.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrelin::bridge;
    // The key of the seeds in corpus/bridge_call that carry one.
    static const CallerKey key{"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"};
    const std::string_view message(reinterpret_cast<const char*>(data), size);
    auto call = parse_call(keyed_call_text(message, key).value_or(message));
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
