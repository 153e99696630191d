#include <gio/gio.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "glib_ptr/glib_ptr.hpp"
#include "shell/single_instance.hpp"

namespace kestrelin::shell {
namespace {

using glib::GObjectPtr;

constexpr const char* identifier = "io.kestrelin.test";
constexpr const char* interface_xml =
    "<node><interface name='org.SingleInstance.DBus'>"
    "<method name='ExecuteCallback'>"
    "<arg type='as' name='args' direction='in'/><arg type='s' name='cwd' direction='in'/>"
    "</method></interface></node>";

// Another copy of the program on the test's private session bus, served from a thread of its
// own: it owns the single-instance name and, asked to take a launch, either ends its connection
// without answering (a copy that is ending) or answers.
class OtherCopy {
  public:
    explicit OtherCopy(bool ends_when_called) : m_ends_when_called(ends_when_called) {
        m_thread = std::thread([this] { serve(); });
        std::unique_lock lock(m_mutex);
        m_ready_changed.wait(lock, [this] { return m_ready; });
    }
    OtherCopy(const OtherCopy&) = delete;
    OtherCopy& operator=(const OtherCopy&) = delete;
    ~OtherCopy() {
        // Through the loop's context: the thread may not have begun to run the loop yet.
        GSource* quit = g_idle_source_new();
        g_source_set_callback(
            quit,
            +[](gpointer loop) {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            m_loop, nullptr);
        g_source_attach(quit, m_context);
        g_source_unref(quit);
        m_thread.join();
    }

  private:
    static void method_call(GDBusConnection* bus, const gchar* /*sender*/, const gchar* /*path*/,
                            const gchar* /*interface*/, const gchar* /*method*/, GVariant* /*args*/,
                            GDBusMethodInvocation* invocation, gpointer data) {
        const auto* self = static_cast<OtherCopy*>(data);
        if (self->m_ends_when_called) {
            g_dbus_connection_close(bus, nullptr, nullptr, nullptr);
            g_object_unref(invocation);
            return;
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    void serve() {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        m_context = context;
        m_loop = g_main_loop_new(context, FALSE);
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        GObjectPtr<GDBusConnection> bus(g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr));
        g_free(address);
        g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
        const std::string name = std::string(identifier) + ".SingleInstance";
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(interface_xml, nullptr);
        static const GDBusInterfaceVTable vtable = {method_call, nullptr, nullptr, {}};
        g_dbus_connection_register_object(bus.get(), bus_object_path(name).c_str(),
                                          node->interfaces[0], &vtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        GVariant* owned = g_dbus_connection_call_sync(
            bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", name.c_str(), 4U), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (owned != nullptr) {
            g_variant_unref(owned);
        }
        {
            std::lock_guard lock(m_mutex);
            m_ready = true;
        }
        m_ready_changed.notify_all();
        g_main_loop_run(m_loop);
        bus.reset();
        g_main_loop_unref(m_loop);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    const bool m_ends_when_called;
    std::thread m_thread;
    GMainContext* m_context = nullptr;
    GMainLoop* m_loop = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_ready_changed;
    bool m_ready = false;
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
