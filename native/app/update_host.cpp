#include "app/update_host.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "app/application.hpp"
#include "autostart/autostart.hpp"
#include "config/build_config.hpp"
#include "config/package_kind.hpp"
#include "runtime/blocking.hpp"
#include "shell/event_loop.hpp"
#include "updates/installer.hpp"

extern char** environ;  // NOLINT(readability-redundant-declaration): POSIX gives no header

namespace kestrelin::app {
namespace {

using bridge::Answer;
using bridge::Arguments;
using bridge::Reply;

// The feed is a small document: a host that does not answer, or sends more than a feed can be,
// must not hold the checks up for long.
constexpr http::HttpTimeouts feed_timeouts{std::chrono::seconds(10), std::chrono::seconds(30)};
constexpr std::size_t feed_max_body = std::size_t{1} << 20;
// A package may take long on a slow link, and that is fine as long as it moves: no total limit,
// but a floor of 1 KiB/s over a minute. It goes to a file, bounded all the same.
constexpr http::HttpTimeouts package_timeouts{std::chrono::seconds(10), std::chrono::seconds(0),
                                              1024, std::chrono::seconds(60)};
constexpr std::size_t package_max_body = std::size_t{1} << 30;
constexpr long max_redirects = 5;

// Redirects stay within the update origin's scheme: https for every packaged build.
std::string update_scheme() {
    return config::update_origin.substr(0, 6) == "https:" ? "https" : "http";
}

std::unique_ptr<http::HttpClient> update_client(runtime::WorkerPool& workers,
                                                http::HttpTimeouts timeouts, std::size_t max_body) {
    auto client = http::HttpClient::create(
        http::HttpSettings{
            .user_agent = "Kestrelin-Desktop/" + std::string(config::version) + " (linux)",
            .timeouts = timeouts,
            .limits = http::HttpLimits{.max_body = max_body},
            .redirects = http::HttpRedirects{.max = max_redirects, .schemes = update_scheme()},
        },
        workers);
    if (!client) {
        throw std::runtime_error("the HTTP client must build");
    }
    return client;
}

// A test build may name stand-ins for the privileged installer; a release build never reads it.
updates::InstallPlace install_tools() {
    updates::InstallPlace place;
    if constexpr (config::automation) {
        // NOLINTNEXTLINE(concurrency-mt-unsafe): read once, before any install
        if (const char* pkexec = std::getenv("KESTRELIN_TEST_PKEXEC"); pkexec && *pkexec == '/') {
            place.pkexec = pkexec;
        }
    }
    return place;
}

// Resumes the awaiting coroutine on the worker pool once the time has passed.
class Timer {
  public:
    Timer(runtime::WorkerPool& pool, std::chrono::seconds duration)
        : m_pool(pool), m_duration(duration) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) {
        std::thread([&pool = m_pool, duration = m_duration, waiter] {
            std::this_thread::sleep_for(duration);
            pool.post([waiter] { waiter.resume(); });
        }).detach();
    }
    void await_resume() const noexcept {}

  private:
    runtime::WorkerPool& m_pool;
    std::chrono::seconds m_duration;
};

std::optional<std::filesystem::path> data_folder() {
    const char* base = g_get_user_data_dir();
    if (base == nullptr || *base == 0) {
        return std::nullopt;
    }
    return std::filesystem::path(base) / std::string(config::identifier);
}

runtime::Task<void> run_check(Application& app, Reply reply) {
    auto failure = co_await app.updates.check_and_download();
    if (failure) {
        reply.reject(*failure);
    } else {
        reply.resolve(app.updates.state().to_json());
    }
}

runtime::Task<void> run_install(Application& app, Reply reply) {
    auto result = co_await app.updates.install(true);
    switch (result.outcome) {
        case updates::InstallOutcome::NothingReady:
        case updates::InstallOutcome::Postponed:  // only silent installs are postponed
            reply.resolve(nullptr);
            break;
        case updates::InstallOutcome::Failed:
            reply.reject(result.message);
            break;
        case updates::InstallOutcome::Restarting:
            app.update_host.park(std::move(reply));
            break;
    }
}

}  // namespace

updates::Settings update_settings() {
    return updates::Settings{
        .feed_url = std::string(config::update_origin) + std::string(updates::feed_path),
        .key = updates::PublicKey::from_setting(config::update_pubkey),
        .running = updates::Version::parse(config::version).value_or(updates::Version{}),
        .kind = config::package_kind(),
        .data_folder = data_folder(),
        // Test builds install stand-ins of each kind; a release build installs only the real thing.
        .check_format = !config::automation,
    };
}

UpdateHost::UpdateHost(Application& app)
    : m_app(app),
      m_executable(autostart::launcher_path()),
      m_feed_client(update_client(app.workers, feed_timeouts, feed_max_body)),
      m_package_client(update_client(app.workers, package_timeouts, package_max_body)) {}

void UpdateHost::watch_window(GtkWidget* window) {
    m_visible.store(gtk_widget_get_visible(window) != FALSE);
    g_signal_connect(window, "notify::visible",
                     G_CALLBACK(+[](GtkWidget* widget, GParamSpec*, gpointer self) {
                         static_cast<UpdateHost*>(self)->m_visible.store(
                             gtk_widget_get_visible(widget) != FALSE);
                     }),
                     this);
}

void UpdateHost::park(Reply reply) {
    std::lock_guard lock(m_parked_mutex);
    m_parked.push_back(std::move(reply));
}

runtime::Task<http::HttpResult> UpdateHost::fetch(updates::Transfer kind,
                                                  http::HttpRequest request) {
    auto& client = kind == updates::Transfer::Feed ? *m_feed_client : *m_package_client;
    co_return co_await client.exchange(std::move(request));
}

std::chrono::system_clock::time_point UpdateHost::now() const {
    return std::chrono::system_clock::now();
}

runtime::Task<bool> UpdateHost::sleep(std::chrono::seconds duration) {
    co_await Timer(m_app.workers, duration);
    co_return true;
}

void UpdateHost::announce(const std::string& version) {
    shell::post_to_event_loop(
        [app = &m_app, version] { app->bridge.emit("update-ready", version); });
}

runtime::Task<std::optional<std::string>> UpdateHost::install(updates::PackageKind kind,
                                                              int package,
                                                              updates::CopyCheck check) {
    updates::InstallPlace place = install_tools();
    // The AppImage file to replace, only when this copy really runs from one: the launcher path
    // is the AppImage then (an APPIMAGE variable inherited from elsewhere does not count).
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (const auto launcher = autostart::launcher_path(); !error && launcher != self.string()) {
        place.appimage = launcher;
    }
    auto work = [kind, package, &check, place] {
        return updates::install_package(kind, package, check, place);
    };
    co_return co_await runtime::run_blocking(m_installs, m_app.workers, std::move(work));
}

std::optional<std::string> UpdateHost::restart() {
    if (m_executable.empty()) {
        return "the program's own file cannot be found";
    }
    std::vector<std::string> args;
    if (m_app.args.size() > 1) {
        args.assign(m_app.args.begin() + 1, m_app.args.end());
    }
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        environment.emplace_back(*entry);
    }
    environment = updates::relaunch_environment(config::package_kind(), environment);
    if (auto failure = updates::relaunch_after(static_cast<int>(::getpid()), m_executable, args,
                                               environment)) {
        return failure;
    }
    // The event loop ends in order and the process exits with status 0; the helper then starts
    // the new copy.
    shell::post_to_event_loop([app = &m_app] { quit_program(*app); });
    return std::nullopt;
}

void bind_update_commands(Application& app) {
    app.commands.bind("update_state", bridge::SyncHandler([&app](const Arguments&) {
                          return Answer::success(app.updates.state().to_json());
                      }));
    app.commands.bind("update_check", bridge::AsyncHandler([&app](Arguments, Reply reply) {
                          runtime::spawn(run_check(app, std::move(reply)));
                      }));
    app.commands.bind("update_install", bridge::AsyncHandler([&app](Arguments, Reply reply) {
                          runtime::spawn(run_install(app, std::move(reply)));
                      }));
}

}  // namespace kestrelin::app
