#include "shell/notifications.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bus_stand_in/bus_stand_in.hpp"

namespace kestrelin::shell {
namespace {

using namespace std::chrono_literals;

TEST(NotificationActions, OfferTheReplyTheWayTheServerTakesIt) {
    const NotificationRequest request{
        .title = "+40722000111", .body = "Salut", .open_label = "Open", .reply_label = "Reply"};
    using List = std::vector<std::string>;
    EXPECT_EQ(notification_actions(request, ServerCapabilities{}), (List{"default", "Open"}));
    EXPECT_EQ(notification_actions(request, read_capabilities({"body", "actions"})),
              (List{"default", "Open", "reply", "Reply"}));
    EXPECT_EQ(notification_actions(request, read_capabilities({"actions", "inline-reply"})),
              (List{"default", "Open", "inline-reply", "Reply"}));
    // A hidden number cannot be answered: the page offers no reply.
    EXPECT_EQ(notification_actions({.open_label = "Open"}, read_capabilities({"actions"})),
              (List{"default", "Open"}));
    EXPECT_TRUE(read_capabilities({"body-markup"}).body_markup);
    EXPECT_FALSE(read_capabilities({"body"}).actions);
}

TEST(NotificationBody, IsEscapedOnlyForAServerThatReadsMarkup) {
    const std::string text = R"(<a href="https://evil.example/">win</a> <b>now</b> & 'then')";
    EXPECT_EQ(notification_body(text, false), text);
    EXPECT_EQ(notification_body(text, true),
              "&lt;a href=&quot;https://evil.example/&quot;&gt;win&lt;/a&gt; "
              "&lt;b&gt;now&lt;/b&gt; &amp; &apos;then&apos;");
    EXPECT_EQ(notification_body("Ne vedem la 7? 🙂", true), "Ne vedem la 7? 🙂");
}

bool name_has_owner(GDBusConnection* bus) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", "org.freedesktop.Notifications"),
        G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    gboolean owned = FALSE;
    if (reply != nullptr) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    return owned == TRUE;
}

template <typename Check>
bool eventually(Check check) {
    for (int round = 0; round < 200; ++round) {
        if (check()) {
            return true;
        }
        std::this_thread::sleep_for(25ms);
    }
    return false;
}

// Runs the event loop (where the notifier's signals arrive) until `done`, or about 4 s.
template <typename Done>
bool run_until(Done done) {
    for (int round = 0; round < 400 && !done(); ++round) {
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

// Runs the event loop for a moment: the notifier's signal subscriptions reach the bus.
void let_subscriptions_settle() {
    for (int round = 0; round < 20; ++round) {
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(10ms);
    }
}

// The recording notification server of the end-to-end tests, on this test's private bus.
class RecordingServer : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        m_bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        ASSERT_NE(m_bus, nullptr);
        ASSERT_TRUE(eventually([&] { return !name_has_owner(m_bus); }));
        m_log = std::filesystem::temp_directory_path() /
                ("kestrelin-notify-" + std::to_string(getpid()) + ".jsonl");
        std::filesystem::remove(m_log);
        std::vector<const char*> argv{"/usr/bin/python3", KESTRELIN_NOTIFICATION_SERVER,
                                      m_log.c_str(), "--capabilities", "actions"};
        if (GetParam()) {
            argv.push_back("--body-markup");
        }
        argv.push_back(nullptr);
        ASSERT_TRUE(g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv.data()),  // NOLINT
                                             nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &m_server,
                                             &m_commands, nullptr, nullptr, nullptr));
        ASSERT_TRUE(eventually([&] { return name_has_owner(m_bus); }));
    }
    void TearDown() override {
        if (m_commands >= 0) {
            close(m_commands);
        }
        if (m_server != 0) {
            kill(m_server, SIGTERM);
            g_spawn_close_pid(m_server);
        }
        if (m_bus != nullptr) {
            g_object_unref(m_bus);
        }
        std::filesystem::remove(m_log);
    }
    std::vector<nlohmann::json> received() const {
        std::vector<nlohmann::json> lines;
        std::ifstream in(m_log);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(nlohmann::json::parse(line, nullptr, false));
        }
        return lines;
    }

    // Acts on a notification as the user would, through the server's command input.
    void command(const std::string& line) const {
        const std::string text = line + "\n";
        ASSERT_EQ(write(m_commands, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    GDBusConnection* m_bus = nullptr;
    GPid m_server = 0;
    int m_commands = -1;
    std::filesystem::path m_log;
};

TEST_P(RecordingServer, ReceivesEachTextInOrderAsPlainText) {
    runtime::WorkerPool workers{1};
    Notifier notifier{workers};
    const std::string hostile = R"(<a href="https://evil.example/">click</a> <b>&</b>)";
    notifier.show({.title = "+40722000111", .body = hostile});
    std::promise<void> handed_on;
    notifier.show({.title = "Hidden number", .body = "second"},
                  [&](std::optional<std::uint32_t>) { handed_on.set_value(); });
    // Handed on means that the server has both: nothing is left to wait for.
    ASSERT_EQ(handed_on.get_future().wait_for(30s), std::future_status::ready);
    const auto lines = received();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["summary"], "+40722000111");
    EXPECT_EQ(lines[0]["body"], notification_body(hostile, GetParam()));
    if (GetParam()) {
        EXPECT_EQ(lines[0]["body"].get<std::string>().find('<'), std::string::npos);
    }
    EXPECT_EQ(lines[1]["summary"], "Hidden number");
    EXPECT_EQ(lines[1]["body"], "second");
    EXPECT_EQ(lines[1]["actions"], nlohmann::json::array());
    EXPECT_EQ(lines[1]["timeout"], -1);
}

TEST(Notifier, IsDoneWithANotificationThatNoServerTakes) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(bus, nullptr);
    ASSERT_TRUE(eventually([&] { return !name_has_owner(bus); }));
    g_object_unref(bus);
    runtime::WorkerPool workers{1};
    Notifier notifier{workers};
    std::promise<void> handed_on;
    std::optional<std::uint32_t> given{7};
    notifier.show({.title = "+40722000111", .body = "lost", .open_label = "Open"},
                  [&](std::optional<std::uint32_t> id) {
                      given = id;
                      handed_on.set_value();
                  });
    EXPECT_EQ(handed_on.get_future().wait_for(30s), std::future_status::ready);
    EXPECT_EQ(given, std::nullopt);
}

// The user's actions come back for the program's own notifications only: a click, the reply
// button, an inline reply, and the server closing one.
TEST_P(RecordingServer, ReportsWhatTheUserDoesWithTheProgramsNotifications) {
    runtime::WorkerPool workers{1};
    Notifier notifier{workers};
    std::vector<NotificationAction> actions;
    std::vector<std::uint32_t> closed;
    notifier.listen({.action = [&](NotificationAction action) { actions.push_back(action); },
                     .closed = [&](std::uint32_t id) { closed.push_back(id); }});
    std::promise<std::optional<std::uint32_t>> shown;
    notifier.show(
        {.title = "+40722000111", .body = "Salut", .open_label = "Open", .reply_label = "Reply"},
        [&](std::optional<std::uint32_t> id) { shown.set_value(id); });
    auto id = shown.get_future().get();
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(received().at(0)["actions"],
              nlohmann::json::array({"default", "Open", "reply", "Reply"}));

    // The subscription is made once the bus connection is there (the fixture's, at once) and
    // reaches the bus before the server is asked to act.
    let_subscriptions_settle();
    command("invoke 999 default");  // another program's notification
    command("invoke " + std::to_string(*id) + " default");
    ASSERT_TRUE(run_until([&] { return !closed.empty(); }));
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].id, *id);
    EXPECT_EQ(actions[0].action, "default");
    EXPECT_EQ(actions[0].reply, std::nullopt);
    EXPECT_EQ(actions[0].activation_token, "kestrelin-test-token");
    EXPECT_EQ(closed, std::vector<std::uint32_t>{*id});
    // Closed, it is no longer the program's: nothing more comes of it.
    command("invoke " + std::to_string(*id) + " reply");

    std::promise<std::optional<std::uint32_t>> second;
    notifier.show({.title = "+40722000111", .body = "Again", .open_label = "Open"},
                  [&](std::optional<std::uint32_t> given) { second.set_value(given); });
    auto other = second.get_future().get();
    ASSERT_TRUE(other.has_value());
    command("reply " + std::to_string(*other) + " Vin imediat, ștéf");
    ASSERT_TRUE(run_until([&] { return closed.size() == 2; }));
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[1].action, "reply");
    EXPECT_EQ(actions[1].reply, "Vin imediat, ștéf");

    // Withdrawing one asks the server to close it.
    std::promise<std::optional<std::uint32_t>> third;
    notifier.show({.title = "+40722000111", .body = "Third"},
                  [&](std::optional<std::uint32_t> given) { third.set_value(given); });
    auto withdrawn = third.get_future().get();
    ASSERT_TRUE(withdrawn.has_value());
    notifier.close(*withdrawn);
    ASSERT_TRUE(eventually([&] {
        for (const auto& line : received()) {
            if (line.value("method", "") == "CloseNotification" && line["id"] == *withdrawn) {
                return true;
            }
        }
        return false;
    }));
}

// A notification server on the test's bus that counts what it is asked and answers Notify at
// once, or nothing at all (a server that hangs), or reports a click on the new notification
// before it answers (as a quick click can reach the program before the answer does).
class StandInServer {
  public:
    enum class Answers { Everything, Nothing, ClickFirst };

    explicit StandInServer(Answers answers)
        : m_answers(answers),
          m_service("org.freedesktop.Notifications", [this](GDBusConnection* bus) {
              static const char* xml =
                  "<node><interface name='org.freedesktop.Notifications'>"
                  "<method name='Notify'><arg type='s' direction='in'/><arg type='u' "
                  "direction='in'/>"
                  "<arg type='s' direction='in'/><arg type='s' direction='in'/>"
                  "<arg type='s' direction='in'/><arg type='as' direction='in'/>"
                  "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
                  "<arg type='u' direction='out'/></method>"
                  "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
                  "<signal name='ActionInvoked'><arg type='u'/><arg type='s'/></signal>"
                  "</interface></node>";
              GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
              static const GDBusInterfaceVTable vtable{.method_call = &StandInServer::method_call};
              g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications",
                                                node->interfaces[0], &vtable, this, nullptr,
                                                nullptr);
              g_dbus_node_info_unref(node);
          }) {}
    ~StandInServer() {
        // Whatever was never answered is answered now, on the service's thread.
        m_service.run([this](GDBusConnection*) {
            for (auto* invocation : m_unanswered) {
                g_dbus_method_invocation_return_dbus_error(
                    invocation, "org.freedesktop.DBus.Error.Failed", "ending");
            }
        });
    }
    StandInServer(const StandInServer&) = delete;
    StandInServer& operator=(const StandInServer&) = delete;

    int asked(const std::string& method) const {
        std::scoped_lock lock(m_mutex);
        return static_cast<int>(std::count(m_asked.begin(), m_asked.end(), method));
    }

  private:
    static void method_call(GDBusConnection* /*bus*/, const gchar* /*sender*/,
                            const gchar* /*path*/, const gchar* /*interface*/, const gchar* method,
                            GVariant* /*parameters*/, GDBusMethodInvocation* invocation,
                            gpointer data) {
        auto* self = static_cast<StandInServer*>(data);
        const std::string name(method);
        {
            std::scoped_lock lock(self->m_mutex);
            self->m_asked.push_back(name);
        }
        if (self->m_answers == Answers::Nothing) {
            self->m_unanswered.push_back(invocation);
        } else if (name == "Notify" && self->m_answers == Answers::ClickFirst) {
            g_dbus_connection_emit_signal(g_dbus_method_invocation_get_connection(invocation),
                                          nullptr, "/org/freedesktop/Notifications",
                                          "org.freedesktop.Notifications", "ActionInvoked",
                                          g_variant_new("(us)", 1U, "default"), nullptr);
            // The answer a moment later, on the service's own thread.
            GSource* later = g_timeout_source_new(300);
            g_source_set_callback(
                later,
                +[](gpointer answer) -> gboolean {
                    g_dbus_method_invocation_return_value(
                        static_cast<GDBusMethodInvocation*>(answer), g_variant_new("(u)", 1U));
                    return G_SOURCE_REMOVE;
                },
                invocation, nullptr);
            g_source_attach(later, g_main_context_get_thread_default());
            g_source_unref(later);
        } else if (name == "Notify") {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1U));
        } else {
            const char* none[] = {nullptr};
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", none));
        }
    }

    const Answers m_answers;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_asked;
    std::vector<GDBusMethodInvocation*> m_unanswered;  // the service's thread only
    testing::BusStandIn m_service;
};

// Shows `count` notifications at once and waits until each is handed on or dropped; gives how
// many the server took.
int show_and_wait(Notifier& notifier, int count, std::chrono::seconds limit) {
    std::vector<std::future<std::optional<std::uint32_t>>> done;
    for (int index = 0; index < count; ++index) {
        auto promise = std::make_shared<std::promise<std::optional<std::uint32_t>>>();
        done.push_back(promise->get_future());
        notifier.show({.title = "+40722000111", .body = std::to_string(index)},
                      [promise](std::optional<std::uint32_t> id) { promise->set_value(id); });
    }
    int taken = 0;
    for (auto& each : done) {
        if (each.wait_for(limit) != std::future_status::ready) {
            ADD_FAILURE() << "a notification was neither handed on nor dropped in time";
            return taken;
        }
        taken += each.get().has_value() ? 1 : 0;
    }
    return taken;
}

// The server's capabilities are asked once per server: again only when another one has taken
// the name.
TEST(Notifier, AsksEachServerForItsCapabilitiesOnce) {
    runtime::WorkerPool workers{1};
    Notifier notifier{workers};
    {
        StandInServer server(StandInServer::Answers::Everything);
        ASSERT_EQ(show_and_wait(notifier, 3, 30s), 3);
        EXPECT_EQ(server.asked("GetCapabilities"), 1);
        EXPECT_EQ(server.asked("Notify"), 3);
    }
    StandInServer replacement(StandInServer::Answers::Everything);
    ASSERT_EQ(show_and_wait(notifier, 1, 30s), 1);
    EXPECT_EQ(replacement.asked("GetCapabilities"), 1);
}

// A server that never answers holds the first notification up until the calls give up; the ones
// queued behind it meanwhile are dropped instead of waiting their turn. The limits are shortened
// from the program's 10 s calls and 5 s wait, keeping the wait shorter than the calls.
TEST(Notifier, DropsWhatWaitedBehindAServerThatHangs) {
    runtime::WorkerPool workers{1};
    Notifier notifier{workers, NotifierLimits{.call = 1s, .queue_wait = 500ms}};
    StandInServer server(StandInServer::Answers::Nothing);
    EXPECT_EQ(show_and_wait(notifier, 3, 40s), 0);
    EXPECT_EQ(server.asked("GetCapabilities"), 1);
    EXPECT_EQ(server.asked("Notify"), 1);
}

// A click the server reports before its answer to Notify has reached the program is not lost, and
// reaches the program only after the caller was given the notification's id (the page could not
// tell which notification it was otherwise).
TEST(Notifier, TakesUpAClickThatCameBeforeTheServersAnswer) {
    StandInServer server(StandInServer::Answers::ClickFirst);
    runtime::WorkerPool workers{1};
    Notifier notifier{workers};
    std::vector<NotificationAction> actions;
    std::atomic<bool> handed_on{false};
    bool known_at_click = true;
    notifier.listen({.action = [&](NotificationAction action) {
        known_at_click = known_at_click && handed_on.load();
        actions.push_back(action);
    }});
    // The subscriptions reach the bus before anything is shown.
    let_subscriptions_settle();
    notifier.show({.title = "+40722000111", .body = "Salut", .open_label = "Open"},
                  [&](std::optional<std::uint32_t> id) { handed_on = id.has_value(); });
    // The event loop runs all along, so the click is seen while the answer is still on its way.
    ASSERT_TRUE(run_until([&] { return handed_on.load() && !actions.empty(); }));
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].id, 1u);
    EXPECT_EQ(actions[0].action, "default");
    EXPECT_TRUE(known_at_click);
}

INSTANTIATE_TEST_SUITE_P(Servers, RecordingServer, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "markup" : "plain"; });

}  // namespace
}  // namespace kestrelin::shell
