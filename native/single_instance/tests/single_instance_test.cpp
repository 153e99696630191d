#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "bus_stand_in/bus_stand_in.hpp"
#include "single_instance/single_instance.hpp"

namespace kestrelin::single_instance {
namespace {

constexpr const char* identifier = "io.kestrelin.test";
constexpr const char* interface_xml =
    "<node><interface name='org.SingleInstance.DBus'>"
    "<method name='ExecuteCallback'>"
    "<arg type='as' name='args' direction='in'/><arg type='s' name='cwd' direction='in'/>"
    "</method></interface></node>";

// Another copy of the program on the test's private session bus: it owns the single-instance
// name and, asked to take a launch, answers, ends its connection without answering (a copy that
// is ending), or gives the name up and refuses (a copy that is quitting) after `on_give_way` has
// run.
class OtherCopy {
  public:
    enum class Asked { Answers, Ends, GivesWay, Refuses };

    explicit OtherCopy(Asked asked, std::function<void()> on_give_way = {})
        : m_asked(asked),
          m_on_give_way(std::move(on_give_way)),
          m_service(std::string(identifier) + ".SingleInstance", [this](GDBusConnection* bus) {
              GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(interface_xml, nullptr);
              static const GDBusInterfaceVTable vtable{.method_call = &OtherCopy::method_call};
              g_dbus_connection_register_object(
                  bus, bus_object_path(std::string(identifier) + ".SingleInstance").c_str(),
                  node->interfaces[0], &vtable, this, nullptr, nullptr);
              g_dbus_node_info_unref(node);
          }) {}

    int calls() const { return m_calls.load(); }

  private:
    static void method_call(GDBusConnection* bus, const gchar* /*sender*/, const gchar* /*path*/,
                            const gchar* /*interface*/, const gchar* /*method*/, GVariant* /*args*/,
                            GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<OtherCopy*>(data);
        ++self->m_calls;
        switch (self->m_asked) {
            case Asked::Answers:
                g_dbus_method_invocation_return_value(invocation, nullptr);
                return;
            case Asked::Ends:
                g_dbus_connection_close(bus, nullptr, nullptr, nullptr);
                g_object_unref(invocation);
                return;
            case Asked::Refuses:
                g_dbus_method_invocation_return_dbus_error(invocation, "org.example.Error.Busy",
                                                           "busy");
                return;
            case Asked::GivesWay: {
                GVariant* released = g_dbus_connection_call_sync(
                    bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "ReleaseName",
                    g_variant_new("(s)", (std::string(identifier) + ".SingleInstance").c_str()),
                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
                if (released != nullptr) {
                    g_variant_unref(released);
                }
                self->m_on_give_way();
                g_dbus_method_invocation_return_dbus_error(invocation, ending_error, "ending");
                return;
            }
        }
    }

    const Asked m_asked;
    std::function<void()> m_on_give_way;
    std::atomic<int> m_calls{0};
    testing::BusStandIn m_service;
};

const std::vector<std::string> launch{"kestrelin", "--hidden"};

// Launches a copy from a thread of its own, as another process would.
std::future<SingleInstance::Outcome> launch_copy() {
    return std::async(std::launch::async,
                      [] { return SingleInstance::acquire(identifier, launch); });
}

// Runs the event loop of the copy under test until the launched copy has its outcome.
SingleInstance::Outcome run_loop_until(std::future<SingleInstance::Outcome>& launched) {
    while (launched.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }
    return launched.get();
}

std::string describe(const SingleInstance::Outcome& outcome) {
    if (const auto* failed = std::get_if<SingleInstance::Failed>(&outcome)) {
        return failed->message;
    }
    return std::holds_alternative<SingleInstance::HandedOver>(outcome)  ? "handed over"
           : std::holds_alternative<SingleInstance::Unguarded>(outcome) ? "unguarded"
                                                                        : "runs";
}

bool runs(const SingleInstance::Outcome& outcome) {
    return std::holds_alternative<std::unique_ptr<SingleInstance>>(outcome);
}

TEST(SingleInstance, HandsTheLaunchToTheCopyThatRuns) {
    OtherCopy running(OtherCopy::Asked::Answers);
    auto outcome = SingleInstance::acquire(identifier, launch);
    EXPECT_TRUE(std::holds_alternative<SingleInstance::HandedOver>(outcome)) << describe(outcome);
}

TEST(SingleInstance, TakesOverFromACopyThatEndsBeforeAnswering) {
    OtherCopy ending(OtherCopy::Asked::Ends);
    auto outcome = SingleInstance::acquire(identifier, launch);
    ASSERT_TRUE(runs(outcome)) << describe(outcome);
}

// A copy quitting gives the name up; the copy launched next took it before this one asked
// again: this one hands over to it instead of failing.
TEST(SingleInstance, HandsOverToTheCopyThatTookTheNameFromOneEnding) {
    std::unique_ptr<OtherCopy> next;
    OtherCopy quitting(OtherCopy::Asked::GivesWay,
                       [&] { next = std::make_unique<OtherCopy>(OtherCopy::Asked::Answers); });
    auto outcome = SingleInstance::acquire(identifier, launch);
    EXPECT_TRUE(std::holds_alternative<SingleInstance::HandedOver>(outcome)) << describe(outcome);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->calls(), 1);
}

// The running copy answers a launch from its event loop, once the launch has been acted on.
TEST(SingleInstance, AnswersALaunchOnlyOnceTheEventLoopHasTakenIt) {
    auto first = SingleInstance::acquire(identifier, {"kestrelin"});
    ASSERT_TRUE(runs(first)) << describe(first);
    auto launched = launch_copy();
    std::vector<std::vector<std::string>> taken;
    bool answered_before_taken = false;
    std::get<std::unique_ptr<SingleInstance>>(first)->serve(
        [&](std::vector<std::string> args, std::string /*cwd*/) {
            answered_before_taken =
                launched.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            taken.push_back(std::move(args));
        });
    auto outcome = run_loop_until(launched);
    EXPECT_TRUE(std::holds_alternative<SingleInstance::HandedOver>(outcome)) << describe(outcome);
    EXPECT_EQ(taken, std::vector<std::vector<std::string>>{launch});
    EXPECT_FALSE(answered_before_taken);
}

// A launch that reaches a copy once it has begun to quit is not swallowed: that copy never acts
// on it, so the launched copy starts on its own, whether it asked before or after the quit.
TEST(SingleInstance, ALaunchWhileTheRunningCopyQuitsStartsOnItsOwn) {
    for (const bool asked_before_quit : {true, false}) {
        SCOPED_TRACE(asked_before_quit ? "asked before the quit" : "asked after it");
        auto first = SingleInstance::acquire(identifier, {"kestrelin"});
        ASSERT_TRUE(runs(first)) << describe(first);
        auto& running = *std::get<std::unique_ptr<SingleInstance>>(first);
        int taken = 0;
        running.serve([&](auto, auto) { ++taken; });
        std::future<SingleInstance::Outcome> launched;
        if (asked_before_quit) {
            launched = launch_copy();
            running.stop();
        } else {
            running.stop();
            launched = launch_copy();
        }
        auto outcome = run_loop_until(launched);
        EXPECT_TRUE(runs(outcome)) << describe(outcome);
        EXPECT_EQ(taken, 0);
    }
}

// The launcher's question: it hands over to a copy that runs, and claims nothing itself, so the
// program it then starts can.
TEST(HandOver, GoesToTheCopyThatRunsAndLeavesTheNameFreeOtherwise) {
    const auto handed = [](const HandOver& outcome) {
        return std::holds_alternative<SingleInstance::HandedOver>(outcome);
    };
    const auto not_running = [](const HandOver& outcome) {
        return std::holds_alternative<NotRunning>(outcome);
    };
    EXPECT_TRUE(not_running(hand_over(identifier, launch)));
    {
        OtherCopy running(OtherCopy::Asked::Answers);
        EXPECT_TRUE(handed(hand_over(identifier, launch)));
        EXPECT_EQ(running.calls(), 1);
    }
    {
        OtherCopy ending(OtherCopy::Asked::Ends);
        EXPECT_TRUE(not_running(hand_over(identifier, launch)));
    }
    {
        std::unique_ptr<OtherCopy> next;
        OtherCopy quitting(OtherCopy::Asked::GivesWay,
                           [&] { next = std::make_unique<OtherCopy>(OtherCopy::Asked::Answers); });
        EXPECT_TRUE(handed(hand_over(identifier, launch)));
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->calls(), 1);
    }
    {
        OtherCopy refusing(OtherCopy::Asked::Refuses);
        const auto outcome = hand_over(identifier, launch);
        const auto* failed = std::get_if<SingleInstance::Failed>(&outcome);
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(failed->message.rfind("failed to forward arguments to the running instance: ", 0),
                  0U)
            << failed->message;
    }
    // Nothing was claimed on the way: a program started now takes the name.
    auto after = SingleInstance::acquire(identifier, launch);
    EXPECT_TRUE(runs(after)) << describe(after);
}

}  // namespace
}  // namespace kestrelin::single_instance
