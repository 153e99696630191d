#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "config/build_config.hpp"
#include "single_instance/single_instance.hpp"

namespace {

constexpr int startup_failure = 101;

// Nothing to tear down: the bus connection is closed, and the process holds nothing else.
[[noreturn]] void end(int status) {
    std::fflush(stderr);
    _exit(status);
}

[[noreturn]] void fail(const std::string& description) {
    std::fprintf(stderr, "error while running %s: %s\n",
                 std::string(kestrelin::config::product_name).c_str(), description.c_str());
    end(startup_failure);
}

}  // namespace

int main(int argc, char** argv) {
    using kestrelin::single_instance::SingleInstance;
    const std::vector<std::string> args(argv, argv + argc);
    const auto outcome = kestrelin::single_instance::hand_over(kestrelin::config::identifier, args);
    if (std::holds_alternative<SingleInstance::HandedOver>(outcome)) {
        end(0);
    }
    if (const auto* failed = std::get_if<SingleInstance::Failed>(&outcome)) {
        fail(failed->message);
    }
    // No copy runs: this process becomes the program proper, the file beside this one (a link to
    // the launcher resolved), with the same arguments and environment.
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        fail("cannot find the program: " + error.message());
    }
    const std::string program = (self.parent_path() / kestrelin::config::program_file).string();
    execv(program.c_str(), argv);
    fail("cannot start " + program + ": " + g_strerror(errno));
}
