#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestrelin::shell {

// One copy per desktop session, through a well-known name on the session bus.
class SingleInstance {
  public:
    // Runs on the guard's own thread when another copy hands over its arguments and folder.
    using SecondLaunch = std::function<void(std::vector<std::string> args, std::string cwd)>;

    struct HandedOver {};  // another copy runs and has our arguments: exit with status 0
    struct Unguarded {};   // no usable bus: run without the guard
    struct Failed {
        std::string message;
    };
    using Outcome = std::variant<std::unique_ptr<SingleInstance>, HandedOver, Unguarded, Failed>;

    // Claims the name for `identifier` + ".SingleInstance", or hands `args` to its owner.
    static Outcome acquire(std::string_view identifier, const std::vector<std::string>& args,
                           SecondLaunch on_second_launch);

    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    struct State;

  private:
    explicit SingleInstance(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

// "io.kestrelin.desktop.SingleInstance" -> "/io/kestrelin/desktop/SingleInstance".
std::string bus_object_path(std::string_view bus_name);

}  // namespace kestrelin::shell
