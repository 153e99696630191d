#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "glib_ptr/glib_ptr.hpp"
#include "shell/desktop_theme.hpp"

namespace kestrelin::shell {
namespace {

using glib::GObjectPtr;

// A settings portal on the test's private session bus, served from a thread of its own. Without
// ReadOne it answers as portals before 1.17 do: the method is unknown.
class FakePortal {
  public:
    FakePortal() {
        m_thread = std::thread([this] { serve(); });
        std::unique_lock lock(m_mutex);
        m_ready_changed.wait(lock, [this] { return m_ready.has_value(); });
    }
    FakePortal(const FakePortal&) = delete;
    FakePortal& operator=(const FakePortal&) = delete;
    ~FakePortal() {
        g_main_loop_quit(m_loop);
        m_thread.join();
    }
    bool ready() const { return m_ready.value_or(false); }
    void set(bool has_read_one, guint32 scheme) {
        m_has_read_one = has_read_one;
        m_scheme = scheme;
    }

  private:
    static void method_call(GDBusConnection* /*bus*/, const gchar* /*sender*/,
                            const gchar* /*path*/, const gchar* /*interface*/, const gchar* method,
                            GVariant* /*args*/, GDBusMethodInvocation* invocation, gpointer data) {
        const auto* self = static_cast<FakePortal*>(data);
        const bool read_one = g_strcmp0(method, "ReadOne") == 0;
        if (read_one && !self->m_has_read_one) {
            g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR,
                                                  G_DBUS_ERROR_UNKNOWN_METHOD, "No such method");
            return;
        }
        GVariant* value = g_variant_new_uint32(self->m_scheme);
        if (!read_one) {
            value = g_variant_new_variant(value);  // Read wraps the value once more
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    }

    void serve() {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        m_loop = g_main_loop_new(context, FALSE);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
            R"(<node><interface name="org.freedesktop.portal.Settings">
              <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/>
                <arg type="v" direction="out"/></method>
              <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/>
                <arg type="v" direction="out"/></method></interface></node>)",
            nullptr);
        // A connection of its own, so that the code under test calls it across the bus.
        GObjectPtr<GDBusConnection> bus(g_dbus_connection_new_for_address_sync(
            g_getenv("DBUS_SESSION_BUS_ADDRESS"),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr));
        static const GDBusInterfaceVTable vtable{.method_call = &FakePortal::method_call};
        bool ok = bus && g_dbus_connection_register_object(
                             bus.get(), "/org/freedesktop/portal/desktop", node->interfaces[0],
                             &vtable, this, nullptr, nullptr) != 0;
        GVariant* owned =
            ok ? g_dbus_connection_call_sync(
                     bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                     "org.freedesktop.DBus", "RequestName",
                     g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4U),
                     G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr)
               : nullptr;
        {
            std::lock_guard lock(m_mutex);
            m_ready = owned != nullptr;
        }
        if (owned != nullptr) {
            g_variant_unref(owned);
        }
        m_ready_changed.notify_all();
        g_main_loop_run(m_loop);
        g_main_loop_unref(m_loop);
        g_dbus_node_info_unref(node);
        if (bus) {
            g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
        }
        bus.reset();
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    std::atomic<bool> m_has_read_one{true};
    std::atomic<guint32> m_scheme{0};
    GMainLoop* m_loop = nullptr;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_ready_changed;
    std::optional<bool> m_ready;
};

class DesktopTheme : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_bus = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(s_bus);
    }
    static void TearDownTestSuite() {
        g_test_dbus_down(s_bus);
        g_object_unref(s_bus);
    }
    static inline GTestDBus* s_bus = nullptr;
};

TEST_F(DesktopTheme, ReadsTheColourSchemeFromOldAndNewPortals) {
    FakePortal portal;
    ASSERT_TRUE(portal.ready());
    for (bool has_read_one : {false, true}) {
        portal.set(has_read_one, 1);
        EXPECT_TRUE(desktop_prefers_dark()) << "ReadOne: " << has_read_one;
        portal.set(has_read_one, 2);
        EXPECT_FALSE(desktop_prefers_dark()) << "ReadOne: " << has_read_one;
    }
}

}  // namespace
}  // namespace kestrelin::shell
