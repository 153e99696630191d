/*
 * Checks what becomes of a launch when the single-instance name is already owned on the session
 * bus. Each test first puts up an OtherCopy, which owns the name and exports the object that takes
 * launches, and then calls `acquire`. An owner that answers must lead to HandedOver; one that
 * drops its connection must leave the caller with a SingleInstance of its own.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "bus_stand_in/bus_stand_in.hpp"
#include "shell/single_instance.hpp"

namespace kestrelin::shell {
namespace {

constexpr const char* identifier = "io.kestrelin.test";
// GDBus checks incoming calls against this description, so a call with another method name or
// other argument types than (as, s) is refused before `method_call` runs.
constexpr const char* interface_xml =
    "<node><interface name='org.SingleInstance.DBus'>"
    "<method name='ExecuteCallback'>"
    "<arg type='as' name='args' direction='in'/><arg type='s' name='cwd' direction='in'/>"
    "</method></interface></node>";

// Another copy of the program on the test's private session bus: it owns the single-instance
// name and, asked to take a launch, either ends its connection without answering (a copy that is
// ending) or answers.
class OtherCopy {
  public:
    explicit OtherCopy(bool ends_when_called)
        : m_ends_when_called(ends_when_called),
          m_service(std::string(identifier) + ".SingleInstance", [this](GDBusConnection* bus) {
              GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(interface_xml, nullptr);
              static const GDBusInterfaceVTable vtable{.method_call = &OtherCopy::method_call};
              g_dbus_connection_register_object(
                  bus, bus_object_path(std::string(identifier) + ".SingleInstance").c_str(),
                  node->interfaces[0], &vtable, this, nullptr, nullptr);
              g_dbus_node_info_unref(node);
          }) {}

  private:
    static void method_call(GDBusConnection* bus, const gchar* /*sender*/, const gchar* /*path*/,
                            const gchar* /*interface*/, const gchar* /*method*/, GVariant* /*args*/,
                            GDBusMethodInvocation* invocation, gpointer data) {
        const auto* self = static_cast<OtherCopy*>(data);
        if (self->m_ends_when_called) {
            // The bus drops the name together with the connection, so the caller gets an error for
            // its call and can then claim the name.
            g_dbus_connection_close(bus, nullptr, nullptr, nullptr);
            // The handler owns the invocation. A reply would release it; with no reply it is
            // released here.
            g_object_unref(invocation);
            return;
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    // Declared before the service, whose callback reads it: it is set before the service is built
    // and outlives it.
    const bool m_ends_when_called;
    testing::BusStandIn m_service;
};

const std::vector<std::string> launch{"kestrelin", "--hidden"};

TEST(SingleInstance, HandsTheLaunchToTheCopyThatRuns) {
    OtherCopy running(false);
    auto outcome = SingleInstance::acquire(identifier, launch, [](auto, auto) {});
    EXPECT_TRUE(std::holds_alternative<SingleInstance::HandedOver>(outcome));
}

TEST(SingleInstance, TakesOverFromACopyThatEndsBeforeAnswering) {
    OtherCopy ending(true);
    auto outcome = SingleInstance::acquire(identifier, launch, [](auto, auto) {});
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<SingleInstance>>(outcome))
        << (std::holds_alternative<SingleInstance::Failed>(outcome)
                ? std::get<SingleInstance::Failed>(outcome).message
                : "handed over or unguarded");
}

}  // namespace
}  // namespace kestrelin::shell
