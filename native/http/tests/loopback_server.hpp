#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <thread>

#include <sys/types.h>

#include "http/http_client.hpp"

namespace kestrelin::http::testing {

// The misbehaving web server of loopback_server.py, in a process of its own on a free loopback
// port, for the object's lifetime. Its addresses are listed in the script.
class LoopbackServer {
  public:
    // `files`: the folder served under /files/.
    explicit LoopbackServer(const std::filesystem::path& files = ".");
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // "http://127.0.0.1:PORT" followed by `path`.
    std::string url(std::string_view path) const;

    struct Stats {
        std::map<std::string, long> requests;   // by path
        std::map<std::string, long long> sent;  // body bytes written, by path
    };
    Stats stats() const;

  private:
    void stop() noexcept;

    pid_t m_pid = 0;
    int m_port = 0;
};

// A local port on which something listens but never answers a word: a host that has gone quiet
// (connections are taken and held), or with `hang_up`, one that takes each connection and ends it
// at once, counting them. Open for the object's lifetime.
class SilentHost {
  public:
    explicit SilentHost(bool hang_up = false);
    ~SilentHost();
    SilentHost(const SilentHost&) = delete;
    SilentHost& operator=(const SilentHost&) = delete;
    // "SCHEME://127.0.0.1:PORT" followed by `path`.
    std::string url(std::string_view path, std::string_view scheme = "http") const;
    // The connections ended so far (with `hang_up`).
    int connections() const { return m_connections.load(); }

  private:
    int m_socket = -1;
    int m_port = 0;
    std::atomic<int> m_connections{0};
    std::thread m_hanging_up;
};

// Sends one request through `client` and waits for its result.
HttpResult fetch(HttpClient& client, HttpRequest request);

}  // namespace kestrelin::http::testing
