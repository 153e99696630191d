#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/reply.hpp"
#include "http/http_client.hpp"
#include "runtime/worker_pool.hpp"
#include "updates/updates.hpp"

namespace kestrelin::app {

struct Application;

// The update service's reach into the program: its own HTTP clients (one for the feed, one for
// packages, each with its own limits), timers, the main window's
// visibility, the event to the UI, installing and restarting. The clients and the install thread
// are made when first needed: the first check comes well after the start, and most runs never
// download or install anything.
class UpdateHost : public updates::Host {
  public:
    explicit UpdateHost(Application& app);

    // Follows the main window's visibility; event-loop thread, once the window exists.
    void watch_window(GtkWidget* window);
    // Keeps the answer channel of an install that ends in a restart: the program ends before
    // answering, and the page must not see a failure meanwhile.
    void park(bridge::Reply reply);

    runtime::Task<http::HttpResult> fetch(updates::Transfer kind,
                                          http::HttpRequest request) override;
    std::chrono::system_clock::time_point now() const override;
    runtime::Task<bool> sleep(std::chrono::seconds duration) override;
    bool window_visible() const override { return m_visible.load(); }
    void announce(const std::string& version) override;
    runtime::Task<std::optional<std::string>> install(updates::PackageKind kind, int package,
                                                      updates::CopyCheck check) override;
    std::optional<std::string> restart() override;

  private:
    Application& m_app;
    std::string m_executable;  // resolved at start: an installed package replaces the file
    // Made on first use, then kept to the end of the process (tasks may still await them).
    http::HttpClient* client(updates::Transfer kind);
    runtime::WorkerPool& installs();
    std::mutex m_lazy_mutex;
    std::unique_ptr<runtime::WorkerPool> m_installs;
    std::unique_ptr<http::HttpClient> m_feed_client;
    std::unique_ptr<http::HttpClient> m_package_client;
    std::atomic<bool> m_visible{false};
    std::mutex m_parked_mutex;
    std::vector<bridge::Reply> m_parked;
};

// The service's settings from the build settings and the user's data folder.
updates::Settings update_settings();

// The update commands: update_state, update_check and update_install.
void bind_update_commands(Application& app);

}  // namespace kestrelin::app
