#pragma once

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/dispatcher.hpp"
#include "http/http_client.hpp"
#include "runtime/worker_pool.hpp"
#include "session/server_info.hpp"
#include "session/session_state.hpp"

namespace kestrelin::session::testing {

inline constexpr const char* demo_email = "demo@kestrelin.test";
inline constexpr const char* demo_password = "kestrelin-demo";

ServerInfo server_at(const std::string& api_base);

// A session state behind the command dispatcher, bound as the program binds it, so the tests
// call the commands by name with JSON arguments and read the JSON answers.
class Harness {
  public:
    explicit Harness(ServerInfo server, http::HttpTimeouts timeouts = {},
                     http::HttpLimits limits = {});
    ~Harness();

    // Starts a call; the future gives its answer.
    std::future<bridge::Answer> start(std::string_view command, bridge::Json args);
    // Starts a call whose answer goes to `done`, on whichever thread gives it.
    void start(std::string_view command, bridge::Json args,
               std::function<void(bridge::Answer)> done);
    // Starts a call and waits for its answer (a hang fails the test by its time-out).
    bridge::Answer call(std::string_view command, bridge::Json args);

    bridge::Answer login(const std::string& email = demo_email,
                         const std::string& password = demo_password);
    bridge::Answer token(std::optional<bool> force = std::nullopt);
    bridge::Answer request(const std::string& method, const std::string& path,
                           bridge::Json body = nullptr, const std::string& lang = "en");
    static bridge::Json request_args(const std::string& method, const std::string& path,
                                     bridge::Json body = nullptr, const std::string& lang = "en");

    SessionState& session() { return *m_session; }
    runtime::WorkerPool& workers() { return m_workers; }

  private:
    runtime::WorkerPool m_workers{4};
    std::unique_ptr<SessionState> m_session;
    bridge::Dispatcher m_dispatcher;
};

// The refresh token stored for an account, read with secret-tool; nothing when there is none.
std::optional<std::string> stored_secret(const std::string& account);
// Stores an item with secret-tool as another client would, with one extra attribute.
void store_with_secret_tool(const std::string& account, const std::string& secret,
                            const std::string& extra = "");
void clear_stored(const std::string& account);

}  // namespace kestrelin::session::testing
