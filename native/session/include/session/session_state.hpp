#pragma once

#include <memory>
#include <optional>
#include <string>

#include "bridge/json.hpp"
#include "http/http_client.hpp"
#include "runtime/async_mutex.hpp"
#include "runtime/task.hpp"
#include "runtime/worker_pool.hpp"
#include "session/keychain.hpp"
#include "session/result.hpp"
#include "session/server_info.hpp"

namespace kestrelin::session {

// The tokens in memory: both present while signed in, both absent otherwise.
struct Tokenset {
    std::optional<std::string> access;
    std::optional<std::string> refresh;
};

// The token pair of a server answer: the string members "accessToken" and "refreshToken".
struct Tokens {
    std::string access;
    std::string refresh;

    static std::optional<Tokens> from_body(const bridge::Json& body);
};

// The sign-in session: the server description, the one HTTP client, the credential store and
// the tokens. The tokens sit behind one first-come-first-served async mutex, held across a
// refresh, the start-up restore and sign-out, never across a proxied request. Every operation
// is a coroutine that resumes on the worker pool and reports failures as ApiError values.
class SessionState {
  public:
    // Throws std::runtime_error("the HTTP client must build") when the HTTP client cannot be
    // set up; that ends start-up.
    SessionState(ServerInfo server, runtime::WorkerPool& workers, http::HttpTimeouts timeouts = {},
                 http::HttpLimits limits = {});
    SessionState(const SessionState&) = delete;
    SessionState& operator=(const SessionState&) = delete;
    ~SessionState();

    const ServerInfo& server() const { return m_server; }

    // The commands. login answers the sign-in answer's "user" (null when absent); restore
    // answers "signed-in" or "signed-out"; logout never fails.
    runtime::Task<Result<bridge::Json>> login(std::string email, std::string password,
                                              std::string lang);
    runtime::Task<Result<std::string>> restore(std::string lang);
    runtime::Task<void> logout(std::string lang);

    // A usable access token: the one in memory unless force is set or it expires soon,
    // otherwise a fresh one. session_token answers this.
    runtime::Task<Result<std::string>> access_token(std::string lang, bool force);
    // The token to retry with after the server refused `refused`: a fresh one when nobody has
    // replaced it yet, otherwise the one already in memory.
    runtime::Task<Result<std::string>> replace_token(std::string refused, std::string lang);
    // One request to apiBase + path with the bearer token, without holding the token mutex.
    runtime::Task<http::HttpResult> send(std::string method, std::string path, std::string token,
                                         std::string lang, std::optional<bridge::Json> body);
    // Clears the tokens under the mutex, then forgets the stored one after releasing it.
    runtime::Task<void> end_session();

  private:
    using Held = runtime::AsyncMutex::Guard;

    runtime::Task<std::optional<ApiError>> refresh_locked(Held& held, std::string lang);
    // Refreshes under the held mutex and gives the new access token.
    runtime::Task<Result<std::string>> refreshed_access(Held& held, std::string lang);
    runtime::Task<std::optional<ApiError>> refresh_with(Held& held, std::string refresh_token,
                                                        std::string lang);
    runtime::Task<http::HttpResult> post(std::string path, bridge::Json body, std::string lang,
                                         std::optional<std::string> bearer);
    runtime::Task<void> store_refresh(std::string refresh_token);

    ServerInfo m_server;
    std::unique_ptr<http::HttpClient> m_client;
    Keychain m_keychain;
    runtime::AsyncMutex m_token_mutex;
    Tokenset m_tokens;  // only touched while m_token_mutex is held
};

}  // namespace kestrelin::session
