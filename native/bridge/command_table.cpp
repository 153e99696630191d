/*
 * Holds two fixed tables, one for the program's own commands and one for the shell services, and
 * the lookup over them. Each entry ties an exact name to an argument list and a threading kind.
 * Dispatcher takes one table, finds a call's entry with find_command, and follows that entry to
 * check the arguments and to choose where the handler runs. Entries hold spans over the argument
 * arrays rather than copies, so those arrays must live as long as the tables.
 */
#include "bridge/command_table.hpp"

#include <array>

namespace kestrelin::bridge {
namespace {

using enum ArgType;
using enum Threading;

// The element type is spelled out because an empty initialiser gives nothing to deduce it from.
constexpr std::array<ArgSpec, 0> no_args{};
constexpr std::array lang_only{ArgSpec{"lang", Text}};
constexpr std::array login_args{ArgSpec{"email", Text}, ArgSpec{"password", Text},
                                ArgSpec{"lang", Text}};
// Arguments are checked in this order, so {"force": "yes"} is rejected over force although lang is
// missing too.
constexpr std::array token_args{ArgSpec{"force", OptionalBoolean}, ArgSpec{"lang", Text}};
constexpr std::array request_args{ArgSpec{"method", Text}, ArgSpec{"path", Text},
                                  ArgSpec{"body", OptionalAny}, ArgSpec{"lang", Text}};
constexpr std::array notify_args{ArgSpec{"title", Text}, ArgSpec{"body", Text}};
constexpr std::array close_to_tray_args{ArgSpec{"enabled", Boolean}};
constexpr std::array tray_label_args{ArgSpec{"open", Text}, ArgSpec{"quit", Text}};
constexpr std::array contacts_lookup_args{ArgSpec{"numbers", TextList}};
constexpr std::array contacts_search_args{ArgSpec{"query", Text}};
constexpr std::array contacts_import_args{ArgSpec{"title", Text}};

// Sync handlers run inside dispatch and hold up its caller; Async ones go to the executor.
// Changing an entry's kind means binding the other handler type, since bind aborts on a mismatch.
constexpr std::array commands{
    CommandSpec{"server_info", no_args, Sync},
    CommandSpec{"session_login", login_args, Async},
    CommandSpec{"session_restore", lang_only, Async},
    CommandSpec{"session_logout", lang_only, Async},
    CommandSpec{"session_token", token_args, Async},
    CommandSpec{"api_request", request_args, Async},
    CommandSpec{"store_notify", notify_args, Sync},
    CommandSpec{"set_close_to_tray", close_to_tray_args, Sync},
    CommandSpec{"tray_labels", tray_label_args, Sync},
    CommandSpec{"quit_app", no_args, Sync},
    CommandSpec{"update_state", no_args, Sync},
    CommandSpec{"update_check", no_args, Async},
    CommandSpec{"update_install", no_args, Async},
    CommandSpec{"contacts_lookup", contacts_lookup_args, Async},
    CommandSpec{"contacts_search", contacts_search_args, Async},
    CommandSpec{"contacts_status", no_args, Sync},
    CommandSpec{"contacts_import", contacts_import_args, Async},
    CommandSpec{"contacts_forget", no_args, Async},
};

constexpr std::array open_args{ArgSpec{"url", Text}};
constexpr std::array show_args{ArgSpec{"options", Object}};
// The id is checked by the service itself: the table has no kind for whole numbers.
constexpr std::array close_args{ArgSpec{"id", OptionalAny}};

// Names are stored with their prefix, as find_command compares the whole string.
constexpr std::array services{
    CommandSpec{"shell:autostart_is_enabled", no_args, Sync},
    CommandSpec{"shell:autostart_enable", no_args, Sync},
    CommandSpec{"shell:autostart_disable", no_args, Sync},
    CommandSpec{"shell:open_url", open_args, Sync},
    CommandSpec{"shell:notification_permission", no_args, Sync},
    CommandSpec{"shell:notification_request", no_args, Sync},
    CommandSpec{"shell:notification_show", show_args, Async},
    CommandSpec{"shell:notification_close", close_args, Sync},
    CommandSpec{"shell:app_package_kind", no_args, Sync},
    CommandSpec{"shell:tray_available", no_args, Sync},
};

}  // namespace

std::span<const CommandSpec> own_commands() {
    return commands;
}

std::span<const CommandSpec> shell_services() {
    return services;
}

// The result points into the table's own storage and is valid as long as that is; a repeated name
// would give the first entry.
const CommandSpec* find_command(std::span<const CommandSpec> table, std::string_view name) {
    for (const auto& command : table) {
        if (command.name == name) {
            return &command;
        }
    }
    return nullptr;
}

}  // namespace kestrelin::bridge
