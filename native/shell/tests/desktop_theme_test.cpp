#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>

#include "bus_stand_in/bus_stand_in.hpp"
#include "shell/desktop_theme.hpp"

namespace kestrelin::shell {
namespace {

// A settings portal on the test's private session bus. Without ReadOne it answers as portals
// before 1.17 do: the method is unknown.
class FakePortal {
  public:
    FakePortal()
        : m_service("org.freedesktop.portal.Desktop", [this](GDBusConnection* bus) {
              GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
                  R"(<node><interface name="org.freedesktop.portal.Settings">
                    <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/>
                      <arg type="v" direction="out"/></method>
                    <method name="ReadOne"><arg type="s" direction="in"/>
                      <arg type="s" direction="in"/><arg type="v" direction="out"/></method>
                    </interface></node>)",
                  nullptr);
              static const GDBusInterfaceVTable vtable{.method_call = &FakePortal::method_call};
              g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop",
                                                node->interfaces[0], &vtable, this, nullptr,
                                                nullptr);
              g_dbus_node_info_unref(node);
          }) {}
    bool ready() const { return m_service.owns_name(); }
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

    std::atomic<bool> m_has_read_one{true};
    std::atomic<guint32> m_scheme{0};
    testing::BusStandIn m_service;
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
