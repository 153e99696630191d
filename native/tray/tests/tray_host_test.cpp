/*
 * Drives a TrayHostWatch against a fake status-notifier watcher on a private session bus and
 * checks the states it reports. A test changes the fake's host flag, the fake may announce that
 * over D-Bus, and the main loop is then turned until the watch shows the expected state. One bus
 * daemon serves the whole suite, so a name still owned after one test would be visible to the
 * next.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>

#include "bus_stand_in/bus_stand_in.hpp"
#include "tray/tray_host.hpp"

namespace kestrelin::tray {
namespace {

constexpr const char* watcher_interface = "org.kde.StatusNotifierWatcher";

// A status-notifier watcher on the test's private session bus, with or without a host.
class FakeWatcher {
  public:
    FakeWatcher()
        : m_service(std::make_unique<testing::BusStandIn>(
              watcher_interface, [this](GDBusConnection* bus) {
                  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
                      R"(<node><interface name="org.kde.StatusNotifierWatcher">
                        <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
                        <signal name="StatusNotifierHostRegistered"/>
                        <signal name="StatusNotifierHostUnregistered"/>
                        </interface></node>)",
                      nullptr);
                  static const GDBusInterfaceVTable vtable{.get_property = &FakeWatcher::property};
                  g_dbus_connection_register_object(bus, "/StatusNotifierWatcher",
                                                    node->interfaces[0], &vtable, this, nullptr,
                                                    nullptr);
                  // The registration holds its own reference to the interface description, so the
                  // parsed node can go.
                  g_dbus_node_info_unref(node);
              })) {}

    bool ready() const { return m_service->owns_name(); }

    // Changes the property and announces it the way `how` says: a watcher's own signal, or the
    // standard property change.
    void set_host(bool host, const char* how) {
        // Set before the announcement, so a listener that reads the property on hearing the signal
        // gets the new value.
        m_host = host;
        m_service->run([how](GDBusConnection* bus) {
            const std::string signal(how);
            if (signal.empty()) {
                return;  // not announced
            }
            if (signal == "PropertiesChanged") {
                // The changed and invalidated lists both go out empty: the signal carries no
                // value, and a listener has to read the property to learn it.
                GVariantBuilder changed;
                g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
                g_dbus_connection_emit_signal(
                    bus, nullptr, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties",
                    "PropertiesChanged",
                    g_variant_new("(sa{sv}as)", watcher_interface, &changed, nullptr), nullptr);
            } else {
                g_dbus_connection_emit_signal(bus, nullptr, "/StatusNotifierWatcher",
                                              watcher_interface, how, nullptr, nullptr);
            }
        });
    }

    // The watcher leaves the bus.
    void quit() { m_service.reset(); }

  private:
    static GVariant* property(GDBusConnection* /*bus*/, const gchar* /*sender*/,
                              const gchar* /*path*/, const gchar* /*interface*/,
                              const gchar* /*name*/, GError** /*error*/, gpointer data) {
        return g_variant_new_boolean(static_cast<FakeWatcher*>(data)->m_host ? TRUE : FALSE);
    }

    // Declared before the service so that it exists before the service can answer a read and
    // outlives it on destruction.
    std::atomic<bool> m_host{false};
    // Null after quit(), so ready() and set_host() must not be called from then on.
    std::unique_ptr<testing::BusStandIn> m_service;
};

class TrayHost : public ::testing::Test {
  protected:
    // Bringing the bus up points the session bus address at it, so this has to happen before a
    // test connects.
    static void SetUpTestSuite() {
        s_bus = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(s_bus);
    }
    static void TearDownTestSuite() {
        g_test_dbus_down(s_bus);
        g_object_unref(s_bus);
    }
    static inline GTestDBus* s_bus = nullptr;

    // Runs the main loop until the watch reports `wanted`, for at most five seconds.
    static bool reaches(const TrayHostWatch& watch, TrayHostWatch::State wanted) {
        const gint64 deadline = g_get_monotonic_time() + (gint64{5} * G_USEC_PER_SEC);
        // Each pass is non-blocking, so the deadline is still checked when no event arrives; the 1
        // ms sleep keeps the wait from spinning.
        while (watch.state() != wanted && g_get_monotonic_time() < deadline) {
            g_main_context_iteration(nullptr, FALSE);
            g_usleep(1000);
        }
        return watch.state() == wanted;
    }
};

using State = TrayHostWatch::State;
// All three have `known` set, so even no_watcher differs from the default State{} a watch holds
// before the bus answers.
constexpr State no_watcher{.known = true, .watcher = false, .host = false};
constexpr State no_host{.known = true, .watcher = true, .host = false};
constexpr State with_host{.known = true, .watcher = true, .host = true};

TEST_F(TrayHost, FollowsTheWatcherAndItsHostAsTheyComeAndGo) {
    int changes = 0;
    TrayHostWatch watch([&changes](State) { ++changes; });
    // The main loop has not run yet, so no answer from the bus can have been handled.
    EXPECT_EQ(watch.state(), State{});
    EXPECT_TRUE(reaches(watch, no_watcher));

    auto watcher = std::make_unique<FakeWatcher>();
    ASSERT_TRUE(watcher->ready());
    EXPECT_TRUE(reaches(watch, no_host));
    watcher->set_host(true, "StatusNotifierHostRegistered");
    EXPECT_TRUE(reaches(watch, with_host));
    watcher->set_host(false, "StatusNotifierHostUnregistered");
    EXPECT_TRUE(reaches(watch, no_host));
    watcher->set_host(true, "PropertiesChanged");
    EXPECT_TRUE(reaches(watch, with_host));
    {
        // A watcher that says nothing when its host leaves: the host's name going tells.
        testing::BusStandIn host("org.kde.StatusNotifierHost-4242", [](GDBusConnection*) {});
        ASSERT_TRUE(host.owns_name());
        // The flag falls while the host still owns its name, so a read made once the name goes
        // already gives false.
        watcher->set_host(false, "");
    }
    EXPECT_TRUE(reaches(watch, no_host));
    watcher->set_host(true, "StatusNotifierHostRegistered");
    EXPECT_TRUE(reaches(watch, with_host));
    watcher->quit();
    EXPECT_TRUE(reaches(watch, no_watcher));
    // One change for each of the eight reaches() calls above; a repeated or passing extra report
    // would raise the count.
    EXPECT_EQ(changes, 8);
}

TEST_F(TrayHost, AWatcherThatAlreadyHasAHostCountsAtOnce) {
    FakeWatcher watcher;
    ASSERT_TRUE(watcher.ready());
    watcher.set_host(true, "StatusNotifierHostRegistered");
    std::optional<State> first;
    // Keeps only the first report: later calls find a value and store it back unchanged.
    TrayHostWatch watch([&first](State state) { first = first.value_or(state); });
    EXPECT_TRUE(reaches(watch, with_host));
    EXPECT_EQ(first, with_host);  // never reported without its host first
}

}  // namespace
}  // namespace kestrelin::tray
