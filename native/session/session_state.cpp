/*
 * Holds the session's tokens and sends its HTTP requests. A caller asks access_token for a usable
 * token; if the one in memory will not do, control passes through refreshed_access and
 * refresh_locked to refresh_with, which posts the refresh token and replaces the pair. The token
 * mutex is taken once at the top of such a chain and its guard is handed down as Held&, so the
 * inner methods must not lock again. The refresh token is also kept in the keychain, from which a
 * session can be taken up when memory has none.
 */
#include "session/session_state.hpp"

#include <cstdio>
#include <stdexcept>
#include <variant>

#include "session/read_body.hpp"
#include "session/token_expiry.hpp"

namespace kestrelin::session {

using bridge::Json;

namespace {

constexpr std::string_view refresh_path = "/auth/refresh";

bool is_success(std::uint16_t status) {
    return status >= 200 && status <= 299;
}

// Throws instead of returning null, so a constructed SessionState has a client and its methods use
// m_client unchecked.
std::unique_ptr<http::HttpClient> build_client(const ServerInfo& server,
                                               runtime::WorkerPool& workers,
                                               http::HttpTimeouts timeouts,
                                               http::HttpLimits limits) {
    auto client = http::HttpClient::create(
        http::HttpSettings{"Kestrelin-Desktop/" + server.version + " (linux)", timeouts, limits},
        workers);
    if (!client) {
        throw std::runtime_error("the HTTP client must build");
    }
    return client;
}

}  // namespace

// Both tokens or nothing: {"accessToken":"a"} alone gives no result, and neither does a token that
// is a number. Empty strings are accepted as they are.
std::optional<Tokens> Tokens::from_body(const Json& body) {
    if (!body.is_object()) {
        return std::nullopt;
    }
    auto access = body.find("accessToken");
    auto refresh = body.find("refreshToken");
    if (access == body.end() || refresh == body.end() || !access->is_string() ||
        !refresh->is_string()) {
        return std::nullopt;
    }
    return Tokens{access->get<std::string>(), refresh->get<std::string>()};
}

// The client and the keychain are built from m_server, not from the moved-from parameter, so
// m_server must stay declared before them in the class.
SessionState::SessionState(ServerInfo server, runtime::WorkerPool& workers,
                           http::HttpTimeouts timeouts, http::HttpLimits limits)
    : m_server(std::move(server)),
      m_client(build_client(m_server, workers, timeouts, limits)),
      m_keychain(m_server.keyring_user(), workers),
      m_token_mutex(workers) {}

SessionState::~SessionState() = default;

// Gives back the transport error or the response of whatever status; judging it is left to the
// caller. Invalid UTF-8 in the body is replaced when it is written out, where the JSON library
// would otherwise throw.
runtime::Task<http::HttpResult> SessionState::post(std::string path, Json body, std::string lang,
                                                   std::optional<std::string> bearer) {
    http::HttpRequest request{
        .method = "POST",
        .url = m_server.api_base + path,
        .accept_language = std::move(lang),
        .bearer_token = std::move(bearer),
        .json_body = body.dump(-1, ' ', false, Json::error_handler_t::replace),
    };
    co_return co_await m_client->exchange(std::move(request));
}

runtime::Task<http::HttpResult> SessionState::send(std::string method, std::string path,
                                                   std::string token, std::string lang,
                                                   std::optional<Json> body) {
    http::HttpRequest request{
        .method = std::move(method),
        .url = m_server.api_base + path,
        .accept_language = std::move(lang),
        .bearer_token = std::move(token),
    };
    // A body that is present but holds JSON null is sent as the text null; without a body
    // json_body keeps its default.
    if (body) {
        request.json_body = body->dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    co_return co_await m_client->exchange(std::move(request));
}

runtime::Task<void> SessionState::store_refresh(std::string refresh_token) {
    auto failure = co_await m_keychain.keychain_store(std::move(refresh_token));
    if (failure) {
        // The session goes on in memory; it just will not survive a restart.
        std::fprintf(stderr, "keychain: could not store the refresh token: %s\n", failure->c_str());
    }
}

// Memory comes before the keychain, as its token is at least as new: when storing failed, the
// keychain may hold an older one. With no token in either, the answer is signed out and no request
// is made.
runtime::Task<std::optional<ApiError>> SessionState::refresh_locked(Held& held, std::string lang) {
    auto refresh_token = m_tokens.refresh;
    if (!refresh_token) {
        refresh_token = co_await m_keychain.keychain_load();
    }
    if (!refresh_token) {
        co_return ApiError::signed_out();
    }
    co_return co_await refresh_with(held, std::move(*refresh_token), std::move(lang));
}

// An empty optional means that m_tokens now holds the new pair. The unnamed Held& is there to make
// callers show that they hold the mutex.
runtime::Task<std::optional<ApiError>> SessionState::refresh_with(Held&, std::string refresh_token,
                                                                  std::string lang) {
    // Built before the co_await: g++ 12 mishandles brace-initialised temporaries in an awaited
    // expression.
    Json body{{"refreshToken", std::move(refresh_token)}};
    auto result =
        co_await post(std::string(refresh_path), std::move(body), std::move(lang), std::nullopt);
    // The tokens stay as they are on a transport error, so a later call can try again with the
    // same refresh token.
    if (auto* failure = std::get_if<http::TransportError>(&result)) {
        co_return ApiError::network(*failure);
    }
    auto& response = std::get<http::HttpResponse>(result);
    auto answer = read_body(response.body);
    // These two statuses mean that the server refuses the refresh token itself, so the session
    // ends in memory and in the keychain. Any other refusal, such as a 500, keeps both.
    if (response.status == 401 || response.status == 403) {
        m_tokens = Tokenset{};
        co_await m_keychain.keychain_forget();
        co_return ApiError::signed_out();
    }
    if (!is_success(response.status)) {
        co_return ApiError::from_response(response.status, std::move(answer));
    }
    auto tokens = Tokens::from_body(answer);
    if (!tokens) {
        co_return ApiError::local(std::string(no_tokens));
    }
    // Must come before the assignment below, which moves the refresh token away; the other way
    // round a moved-from string would be stored.
    co_await store_refresh(tokens->refresh);
    // The server may rotate the refresh token on every refresh: the new one always wins.
    m_tokens = Tokenset{std::move(tokens->access), std::move(tokens->refresh)};
    co_return std::nullopt;
}

// With force set, even a token with time left is replaced. Otherwise one with 61 seconds to live
// is returned and one with 60 is refreshed first.
runtime::Task<Result<std::string>> SessionState::access_token(std::string lang, bool force) {
    auto held = co_await m_token_mutex.lock();
    if (m_tokens.access && !force && !expires_soon(*m_tokens.access)) {
        co_return *m_tokens.access;
    }
    // Checked again under the mutex: callers that queued behind a refresh find its fresh token
    // above instead of refreshing once more.
    co_return co_await refreshed_access(held, std::move(lang));
}

runtime::Task<Result<std::string>> SessionState::refreshed_access(Held& held, std::string lang) {
    auto failure = co_await refresh_locked(held, std::move(lang));
    if (failure) {
        co_return std::move(*failure);
    }
    if (!m_tokens.access) {
        co_return ApiError::signed_out();
    }
    co_return *m_tokens.access;
}

// For a token the server has refused. If two requests are refused with token A, the first to get
// the mutex refreshes to B; the second then finds B instead of A and returns it without another
// refresh.
runtime::Task<Result<std::string>> SessionState::replace_token(std::string refused,
                                                               std::string lang) {
    auto held = co_await m_token_mutex.lock();
    // Without this check refresh_locked would turn to the keychain, which may still hold a token,
    // and revive a session that has ended.
    if (!m_tokens.access) {
        co_return ApiError::signed_out();  // the session ended meanwhile
    }
    if (*m_tokens.access != refused) {
        co_return *m_tokens.access;  // another call has replaced it already
    }
    co_return co_await refreshed_access(held, std::move(lang));
}

// Unlike logout this tells the server nothing. The mutex is released before the keychain work, so
// callers waiting for it see the empty pair without waiting for the store.
runtime::Task<void> SessionState::end_session() {
    {
        auto held = co_await m_token_mutex.lock();
        m_tokens = Tokenset{};
    }
    co_await m_keychain.keychain_forget();
}

}  // namespace kestrelin::session
