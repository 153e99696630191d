/*
 * Signs a user in, brings a stored session back at start and signs out. Each path ends in the same
 * two places: the token pair in memory, guarded by the token mutex, and the refresh token in the
 * keychain. Restore and logout hold the mutex from start to end, while login takes it just to put
 * the new pair in place.
 */
#include <variant>

#include "session/read_body.hpp"
#include "session/session_state.hpp"
#include "white_space.hpp"

namespace kestrelin::session {

using bridge::Json;

runtime::Task<Result<Json>> SessionState::login(std::string email, std::string password,
                                                std::string lang) {
    // No token mutex here: a sign-in request never waits for other session work.
    Json credentials{{"email", std::string(trim_white_space(email))},
                     {"password", std::move(password)}};
    auto result =
        co_await post("/auth/login", std::move(credentials), std::move(lang), std::nullopt);
    if (auto* failure = std::get_if<http::TransportError>(&result)) {
        co_return ApiError::network(*failure);
    }
    auto& response = std::get<http::HttpResponse>(result);
    auto body = read_body(response.body);
    if (response.status < 200 || response.status > 299) {
        co_return ApiError::from_response(response.status, std::move(body));
    }
    // An answer without "user" still signs in, with null as the result. Moving the member out
    // leaves the two token members in body untouched for Tokens::from_body.
    Json user = nullptr;
    if (body.is_object()) {
        if (auto member = body.find("user"); member != body.end()) {
            user = std::move(*member);
        }
    }
    auto tokens = Tokens::from_body(body);
    if (!tokens) {
        co_return ApiError::local(std::string(no_tokens));
    }
    // Waited for before the mutex is taken, so a slow keychain does not hold up callers that need
    // a token. A failed store is logged and the sign-in still succeeds.
    co_await store_refresh(tokens->refresh);
    {
        auto held = co_await m_token_mutex.lock();
        m_tokens = Tokenset{std::move(tokens->access), std::move(tokens->refresh)};
    }
    co_return user;
}

runtime::Task<Result<std::string>> SessionState::restore(std::string lang) {
    auto held = co_await m_token_mutex.lock();
    // A token in memory is enough here, even an expired one: access_token renews it when it is
    // next needed.
    if (m_tokens.access) {
        co_return std::string("signed-in");
    }
    auto stored = co_await m_keychain.keychain_load();
    if (!stored) {
        co_return std::string("signed-out");
    }
    auto failure = co_await refresh_with(held, std::move(*stored), std::move(lang));
    if (!failure) {
        co_return std::string("signed-in");
    }
    // After a 401 or 403 refresh_with has already cleared the memory and asked the keychain to
    // forget, so nothing is left to do here.
    if (failure->code == "SIGNED_OUT") {
        co_return std::string("signed-out");
    }
    // Network trouble or another refusal: the stored token stays for the next try.
    co_return std::move(*failure);
}

// The mutex stays held across the request, so no refresh can put new tokens in place halfway
// through. Without a full pair in memory no request is sent, but the keychain is still emptied.
runtime::Task<void> SessionState::logout(std::string lang) {
    auto held = co_await m_token_mutex.lock();
    if (m_tokens.access && m_tokens.refresh) {
        // Only waited for: its answer, status or failure changes nothing here.
        Json body{{"refreshToken", *m_tokens.refresh}};
        auto ignored =
            co_await post("/auth/logout", std::move(body), std::move(lang), m_tokens.access);
        (void)ignored;
    }
    m_tokens = Tokenset{};
    co_await m_keychain.keychain_forget();
}

}  // namespace kestrelin::session
