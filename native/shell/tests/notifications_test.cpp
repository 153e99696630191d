#include "shell/notifications.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <csignal>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrelin::shell {
namespace {

using namespace std::chrono_literals;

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
                                      m_log.c_str()};
        if (GetParam()) {
            argv.push_back("--body-markup");
        }
        argv.push_back(nullptr);
        ASSERT_TRUE(g_spawn_async(nullptr, const_cast<char**>(argv.data()),  // NOLINT
                                  nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &m_server, nullptr));
        ASSERT_TRUE(eventually([&] { return name_has_owner(m_bus); }));
    }
    void TearDown() override {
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

    GDBusConnection* m_bus = nullptr;
    GPid m_server = 0;
    std::filesystem::path m_log;
};

TEST_P(RecordingServer, ReceivesEachTextInOrderAsPlainText) {
    runtime::WorkerPool workers{1};
    Notifier notifier{workers};
    const std::string hostile = R"(<a href="https://evil.example/">click</a> <b>&</b>)";
    notifier.show("+40722000111", hostile);
    std::promise<void> handed_on;
    notifier.show("Hidden number", "second", [&] { handed_on.set_value(); });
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
    notifier.show("+40722000111", "lost", [&] { handed_on.set_value(); });
    EXPECT_EQ(handed_on.get_future().wait_for(30s), std::future_status::ready);
}

INSTANTIATE_TEST_SUITE_P(Servers, RecordingServer, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "markup" : "plain"; });

}  // namespace
}  // namespace kestrelin::shell
