/*
 * Connects the updater to the running program: it supplies the transfers, clock, timer, blocking
 * install and restart that an update needs, and binds the UI's update commands. A check or install
 * command spawns a coroutine that holds the Reply, awaits app.updates and then answers, except
 * that an install leading to a restart leaves its reply parked. HTTP clients and the install pool
 * are made on first use under one mutex. The update-ready event and the quit are posted to the
 * event loop.
 */
#include "app/update_host.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "app/application.hpp"
#include "autostart/autostart.hpp"
#include "config/build_config.hpp"
#include "config/build_identity.hpp"
#include "runtime/blocking.hpp"
#include "shell/event_loop.hpp"
#include "updates/installer.hpp"

extern char** environ;  // NOLINT(readability-redundant-declaration): POSIX gives no header

namespace kestrelin::app {
namespace {

using bridge::Answer;
using bridge::Arguments;
using bridge::Reply;

// One client for each kind of transfer, with that kind's limits and redirects; nothing when the
// HTTP library cannot be set up.
std::unique_ptr<http::HttpClient> update_client(runtime::WorkerPool& workers,
                                                updates::Transfer kind) {
    return http::HttpClient::create(
        updates::transfer_settings(
            kind, config::update_origin,
            "Kestrelin-Desktop/" + std::string(config::version) + " (linux)"),
        workers);
}

// A test build may name stand-ins for the privileged installer; a release build never reads it.
updates::InstallPlace install_tools() {
    updates::InstallPlace place;
    // Only an absolute path replaces the default: "/tmp/pkexec" is taken, while "pkexec" or an
    // empty value leaves place as constructed.
    if constexpr (config::automation) {
        // NOLINTNEXTLINE(concurrency-mt-unsafe): read once, before any install
        if (const char* pkexec = std::getenv("KESTRELIN_TEST_PKEXEC"); pkexec && *pkexec == '/') {
            place.pkexec = pkexec;
        }
    }
    return place;
}

// Resumes the awaiting coroutine on the worker pool once the time has passed. The event loop
// keeps the time: no thread waits for it.
class Timer {
  public:
    Timer(runtime::WorkerPool& pool, std::chrono::seconds duration)
        : m_pool(pool), m_duration(duration) {}
    bool await_ready() const noexcept { return false; }
    // The timeout gets its own heap record, so its callback never touches this Timer. The callback
    // copies the handle into the posted job, because GLib frees the record once the source is
    // removed, perhaps before a worker resumes the coroutine.
    void await_suspend(std::coroutine_handle<> waiter) {
        struct Due {
            runtime::WorkerPool* pool = nullptr;
            std::coroutine_handle<> waiter;
        };
        g_timeout_add_seconds_full(
            G_PRIORITY_DEFAULT, static_cast<guint>(m_duration.count()),
            [](gpointer data) {
                const auto* due = static_cast<Due*>(data);
                due->pool->post([waiter = due->waiter] { waiter.resume(); });
                return G_SOURCE_REMOVE;
            },
            new Due{&m_pool, waiter}, [](gpointer data) { delete static_cast<Due*>(data); });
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

// The reply is taken by value so that it lives on in the coroutine after the command handler has
// returned. The state is read after the wait, so a success answers with what the check left
// behind.
runtime::Task<void> run_check(Application& app, Reply reply) {
    auto failure = co_await app.updates.check_and_download();
    if (failure) {
        reply.reject(*failure);
    } else {
        reply.resolve(app.updates.state().to_json());
    }
}

// Finding nothing ready is not an error: the caller gets null for it, and a rejection only when
// the install failed.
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
    // A running version that does not parse falls back to a default Version, so the settings can
    // still be built.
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

UpdateHost::UpdateHost(Application& app) : m_app(app), m_executable(autostart::launcher_path()) {}

// The lock covers both the test and the creation, so two first callers cannot build two clients.
// Feed has its own slot and other kinds use the package slot. A failed creation leaves the slot
// empty: this call returns null and the next one tries again.
http::HttpClient* UpdateHost::client(updates::Transfer kind) {
    std::scoped_lock lock(m_lazy_mutex);
    auto& slot = kind == updates::Transfer::Feed ? m_feed_client : m_package_client;
    if (!slot) {
        slot = update_client(m_app.workers, kind);
    }
    return slot.get();
}

// A separate pool of one keeps the blocking installer off the shared workers.
runtime::WorkerPool& UpdateHost::installs() {
    std::scoped_lock lock(m_lazy_mutex);
    if (!m_installs) {
        m_installs = std::make_unique<runtime::WorkerPool>(1);
    }
    return *m_installs;
}

// The notification comes only on a change, so the present state is stored first. The handler keeps
// a plain pointer to this host, which must therefore outlive the connection.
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
    std::scoped_lock lock(m_parked_mutex);
    m_parked.push_back(std::move(reply));
}

runtime::Task<http::HttpResult> UpdateHost::fetch(updates::Transfer kind,
                                                  http::HttpRequest request) {
    http::HttpClient* transfer = client(kind);
    if (transfer == nullptr) {
        co_return http::TransportError{};  // the HTTP library could not be set up: no answer
    }
    co_return co_await transfer->exchange(std::move(request));
}

std::chrono::system_clock::time_point UpdateHost::now() const {
    return std::chrono::system_clock::now();
}

// The result is always true, as nothing here ends the wait early. The caller continues on
// m_app.workers, whichever thread it came from.
runtime::Task<bool> UpdateHost::sleep(std::chrono::seconds duration) {
    co_await Timer(m_app.workers, duration);
    co_return true;
}

// The version is copied into the job, because the caller's string may be gone when the event loop
// runs it.
void UpdateHost::announce(const std::string& version) {
    shell::post_to_event_loop(
        [app = &m_app, version] { app->bridge.emit("update-ready", version); });
}

runtime::Task<std::optional<std::string>> UpdateHost::install(updates::PackageKind kind,
                                                              int package,
                                                              updates::CopyCheck check) {
    updates::InstallPlace place = install_tools();
    // The AppImage file to replace, only when this copy really runs from one (an APPIMAGE
    // variable inherited from elsewhere does not count).
    place.appimage = autostart::running_appimage();
    // check can be captured by reference because it is a parameter of this coroutine, whose frame
    // stays alive while the job is awaited. The rest is copied.
    auto work = [kind, package, &check, place] {
        return updates::install_package(kind, package, check, place);
    };
    co_return co_await runtime::run_blocking(installs(), m_app.workers, std::move(work));
}

// The helper is set up first, with this process id to wait for. The quit is posted only once that
// has worked, so a failure leaves the program running and gives the caller the reason.
std::optional<std::string> UpdateHost::restart() {
    if (m_executable.empty()) {
        return "the program's own file cannot be found";
    }
    std::vector<std::string> args;
    // The first argument is the old program name, which m_executable replaces: {"kestrelin",
    // "--hidden"} passes on {"--hidden"}. The size test keeps begin() + 1 in range when args is
    // empty.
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

// update_state answers before its handler returns; the other two only start a coroutine and hand
// it the Reply. The handlers hold app by reference, so it must outlive the bindings.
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
