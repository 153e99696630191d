#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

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
                    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/>
                    </signal></interface></node>)",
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
    // The portal's signal that a setting changed.
    void announce(guint32 scheme, const char* space = "org.freedesktop.appearance") {
        m_scheme = scheme;
        m_service.run([scheme, space](GDBusConnection* bus) {
            g_dbus_connection_emit_signal(
                bus, nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                "SettingChanged",
                g_variant_new("(ssv)", space, "color-scheme", g_variant_new_uint32(scheme)),
                nullptr);
        });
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

class DesktopThemeTest : public ::testing::Test {
  protected:
    // The portal's name can also be started on demand: its service file only leaves a mark that
    // it was asked for (the start then fails).
    static void SetUpTestSuite() {
        s_folder = g_dir_make_tmp("kestrelin-theme-XXXXXX", nullptr);
        // The mark goes elsewhere: a new file among the service files makes the bus reload them.
        s_started = std::string(s_folder) + "-started";
        g_remove(s_started.c_str());
        const std::string service = std::string(s_folder) + "/portal.service";
        const std::string text =
            "[D-BUS Service]\nName=org.freedesktop.portal.Desktop\nExec=/bin/touch " + s_started +
            "\n";
        g_file_set_contents(service.c_str(), text.c_str(), -1, nullptr);
        s_bus = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_add_service_dir(s_bus, s_folder);
        g_test_dbus_up(s_bus);
    }
    static void TearDownTestSuite() {
        g_test_dbus_down(s_bus);
        g_object_unref(s_bus);
        g_free(s_folder);
    }
    static inline GTestDBus* s_bus = nullptr;
    static inline gchar* s_folder = nullptr;
    static inline std::string s_started;

    // Runs the main loop until `done`, for at most five seconds.
    static bool until(const std::function<bool()>& done) {
        const gint64 deadline = g_get_monotonic_time() + (gint64{5} * G_USEC_PER_SEC);
        while (!done() && g_get_monotonic_time() < deadline) {
            g_main_context_iteration(nullptr, FALSE);
            g_usleep(1000);
        }
        return done();
    }
};

TEST_F(DesktopThemeTest, FollowsTheColourSchemeOfOldAndNewPortals) {
    FakePortal portal;
    ASSERT_TRUE(portal.ready());
    for (bool has_read_one : {false, true}) {
        portal.set(has_read_one, 1);
        std::vector<bool> seen;
        DesktopTheme theme([&seen](bool dark) { seen.push_back(dark); });
        EXPECT_FALSE(theme.dark()) << "the toolkit's answer until the portal's comes";
        EXPECT_TRUE(until([&] { return theme.dark(); })) << "ReadOne: " << has_read_one;
        // A change on the desktop, then one the program has no interest in, then back.
        portal.announce(2);
        EXPECT_TRUE(until([&] { return !theme.dark(); })) << "ReadOne: " << has_read_one;
        portal.announce(1, "org.freedesktop.other");
        portal.announce(0);  // no preference: the toolkit's own answer, light here
        portal.announce(1);
        EXPECT_TRUE(until([&] { return seen.size() == 3; }));
        EXPECT_EQ(seen, (std::vector<bool>{true, false, true})) << "ReadOne: " << has_read_one;
    }
}

TEST_F(DesktopThemeTest, AsksSoThatAPortalThatIsNotRunningStarts) {
    ASSERT_FALSE(g_file_test(s_started.c_str(), G_FILE_TEST_EXISTS));
    DesktopTheme theme([](bool) {});
    EXPECT_TRUE(until([] { return g_file_test(s_started.c_str(), G_FILE_TEST_EXISTS) != FALSE; }));
    EXPECT_FALSE(theme.dark());
}

}  // namespace
}  // namespace kestrelin::shell
