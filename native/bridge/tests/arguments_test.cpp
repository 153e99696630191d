/*
 * Checks argument extraction against the real command table, then the table itself. A
 * parameterised test feeds JSON texts through extract_arguments and compares the outcome with an
 * exact rejection message or with acceptance. Separate tests read accepted values back through the
 * accessors of Arguments. Because the cases use entries of own_commands(), a change to a command's
 * argument names, types or order can break them.
 */
#include <gtest/gtest.h>

#include <variant>

#include "bridge/arguments.hpp"
#include "bridge/command_table.hpp"

namespace kestrelin::bridge {
namespace {

// The reference points into the static table, so it stays valid after the call and can be passed
// straight to extract_arguments.
const CommandSpec& command(std::string_view name) {
    const auto* found = find_command(own_commands(), name);
    EXPECT_NE(found, nullptr) << name;
    return *found;
}

// One row of the table below: the command to look up, its arguments as JSON text, and the outcome
// to expect.
struct Case {
    const char* command;
    const char* args;
    const char* rejection;  // nullptr: accepted
};

class ExtractionTest : public testing::TestWithParam<Case> {};

TEST_P(ExtractionTest, AcceptsOrRejectsNamingCommandAndArgument) {
    const auto& param = GetParam();
    auto result = extract_arguments(command(param.command), Json::parse(param.args));
    if (param.rejection == nullptr) {
        // The streamed std::get is evaluated only when the expectation fails, which is when the
        // variant does hold the message. On success it is skipped and cannot throw.
        EXPECT_TRUE(std::holds_alternative<Arguments>(result)) << std::get<std::string>(result);
    } else {
        // ASSERT leaves the test here if the call was accepted; the std::get on the next line
        // would otherwise throw.
        ASSERT_TRUE(std::holds_alternative<std::string>(result));
        EXPECT_EQ(std::get<std::string>(result), param.rejection);
    }
}

// Arguments given as null count as an empty object: server_info accepts them, and session_logout
// complains of the missing lang rather than of the shape. An array is refused for its shape even
// though it is empty. A key that is absent is reported as missing, while a required key holding
// null, as in set_close_to_tray, is reported as having the wrong type. The number 0 does not pass
// for false, and a single bad element turns down a whole text list.
INSTANTIATE_TEST_SUITE_P(
    Table, ExtractionTest,
    testing::Values(
        Case{"server_info", "{}", nullptr}, Case{"server_info", "null", nullptr},
        Case{"server_info", R"({"unknown": 1})", nullptr},
        Case{"session_logout", "{}", "command session_logout: missing argument 'lang'"},
        Case{"session_logout", R"({"lang": 5})",
             "command session_logout: argument 'lang' must be a string"},
        Case{"session_logout", "null", "command session_logout: missing argument 'lang'"},
        Case{"session_logout", R"([])", "command session_logout: the arguments must be an object"},
        Case{"session_login", R"({"lang": "en", "password": "p"})",
             "command session_login: missing argument 'email'"},
        // Table order decides which argument is named first.
        Case{"session_login", R"({"email": 1, "password": 2})",
             "command session_login: argument 'email' must be a string"},
        Case{"session_token", R"({"lang": "en"})", nullptr},
        Case{"session_token", R"({"lang": "en", "force": null})", nullptr},
        Case{"session_token", R"({"lang": "en", "force": "yes"})",
             "command session_token: argument 'force' must be a boolean"},
        Case{"api_request", R"({"method": "GET", "path": "/", "lang": "en"})", nullptr},
        Case{"api_request", R"({"method": "GET", "path": "/", "body": [1], "lang": "en"})",
             nullptr},
        Case{"set_close_to_tray", R"({"enabled": null})",
             "command set_close_to_tray: argument 'enabled' must be a boolean"},
        Case{"set_close_to_tray", R"({"enabled": 0})",
             "command set_close_to_tray: argument 'enabled' must be a boolean"},
        Case{"store_notify", R"({"title": "t"})", "command store_notify: missing argument 'body'"},
        Case{"contacts_lookup", R"({"numbers": []})", nullptr},
        Case{"contacts_lookup", R"({"numbers": ["+40745987654", "BANK"]})", nullptr},
        Case{"contacts_lookup", R"({"numbers": ["+40745987654", 5]})",
             "command contacts_lookup: argument 'numbers' must be an array of strings"},
        Case{"contacts_lookup", R"({"numbers": "+40745987654"})",
             "command contacts_lookup: argument 'numbers' must be an array of strings"}));

// Optional arguments that were not sent must still be readable. An absent force gives an empty
// optional, which a handler can tell apart from false, and an absent body gives JSON null.
TEST(Arguments, OptionalValuesReadAsAbsent) {
    auto result = extract_arguments(command("session_token"), Json::parse(R"({"lang": "ro"})"));
    const auto& args = std::get<Arguments>(result);
    EXPECT_EQ(args.text("lang"), "ro");
    EXPECT_FALSE(args.optional_boolean("force").has_value());

    auto with_force = extract_arguments(command("session_token"),
                                        Json::parse(R"({"lang": "en", "force": true})"));
    // An optional equals true only when it holds a value and that value is true, so this one check
    // covers both.
    EXPECT_EQ(std::get<Arguments>(with_force).optional_boolean("force"), true);

    auto request = extract_arguments(
        command("api_request"), Json::parse(R"({"method": "GET", "path": "/", "lang": "en"})"));
    EXPECT_TRUE(std::get<Arguments>(request).value("body").is_null());
}

TEST(Arguments, TextListReadsEveryString) {
    auto result = extract_arguments(command("contacts_lookup"),
                                    Json::parse(R"({"numbers": ["+40745987654", "BANK"]})"));
    EXPECT_EQ(std::get<Arguments>(result).text_list("numbers"),
              (std::vector<std::string>{"+40745987654", "BANK"}));
}

// Pins the size of the table, so adding or removing a command means updating the count here as
// well.
TEST(CommandTable, HoldsTheCommandsWithExactNames) {
    // The thirteen of the session, tray and update services, and the five of the contacts.
    EXPECT_EQ(own_commands().size(), 18u);
    EXPECT_NE(find_command(own_commands(), "server_info"), nullptr);
    // Case, surrounding spaces and a hyphen for the underscore must each defeat the lookup. The
    // shell name does exist, but in the other table, and must not be found through this one.
    for (const char* near_miss : {"Server_info", "server_info ", " server_info", "SERVER_INFO",
                                  "server-info", "", "shell:open_url"}) {
        EXPECT_EQ(find_command(own_commands(), near_miss), nullptr) << near_miss;
    }
    const auto* token = find_command(own_commands(), "session_token");
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(token->threading, Threading::Async);
    // The size is asserted first because indexing a span past its end is undefined.
    ASSERT_EQ(token->args.size(), 2u);
    EXPECT_EQ(token->args[0].name, "force");
    EXPECT_EQ(token->args[1].name, "lang");
    // The prefix is typed out in each service entry, so this loop catches one written without it.
    for (const auto& service : shell_services()) {
        EXPECT_TRUE(service.name.starts_with(service_prefix)) << service.name;
    }
}

}  // namespace
}  // namespace kestrelin::bridge
