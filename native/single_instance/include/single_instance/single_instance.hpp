#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestrelin::single_instance {

// One copy per desktop session, through a well-known name on the session bus. Needs neither the
// toolkit nor a thread of its own: a second launch is decided before the program builds anything
// else, and launches handed over are answered on the event loop.
class SingleInstance {
  public:
    // Runs on the event-loop thread when another copy hands over its arguments and folder.
    using SecondLaunch = std::function<void(std::vector<std::string> args, std::string cwd)>;

    struct HandedOver {};  // another copy runs and has our arguments: exit with status 0
    struct Unguarded {};   // no usable bus: run without the guard
    struct Failed {
        std::string message;
    };
    using Outcome = std::variant<std::unique_ptr<SingleInstance>, HandedOver, Unguarded, Failed>;

    // Claims the name for `identifier` + ".SingleInstance", or hands `args` to the copy that owns
    // it. A copy that is ending gives the name up and refuses the launch; this copy then claims
    // the name again, or hands over to whichever copy took it meanwhile. Call on the thread that
    // will run the event loop (the default main context), before any context is pushed there.
    static Outcome acquire(std::string_view identifier, const std::vector<std::string>& args);

    // From now on a launch handed over runs `on_second_launch` on the event loop and is answered
    // only once it has run; launches that came earlier wait for this. Event-loop thread.
    void serve(SecondLaunch on_second_launch);
    // The program is ending: the name is given up, and launches not yet answered, or arriving
    // later, are refused so that their copies start on their own or reach the copy that took
    // the name. Event-loop thread; further calls do nothing.
    void stop();

    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    struct State;

  private:
    explicit SingleInstance(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

// What the launcher asks before it starts the program proper: hands `args` to the copy that owns
// the name for `identifier`, if any, without claiming the name itself. NotRunning also stands for
// a copy that ended meanwhile and for a bus that cannot be reached: the program then decides,
// through `SingleInstance::acquire`, as it does when it is started directly.
struct NotRunning {};
using HandOver = std::variant<SingleInstance::HandedOver, NotRunning, SingleInstance::Failed>;
HandOver hand_over(std::string_view identifier, const std::vector<std::string>& args);

// "io.kestrelin.desktop.SingleInstance" -> "/io/kestrelin/desktop/SingleInstance".
std::string bus_object_path(std::string_view bus_name);

// The error with which a copy that is ending refuses a launch.
inline constexpr const char* ending_error = "io.kestrelin.SingleInstance.Error.Ending";

}  // namespace kestrelin::single_instance
