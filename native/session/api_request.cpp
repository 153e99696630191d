/*
 * Takes one REST call from raw arguments to a decoded answer. Method and path are checked first,
 * so a refused call asks for no token and sends nothing. After that come the token, the request
 * and, on a 401, a single repeat with a replaced token. Each failure leaves as an ApiError value.
 */
#include "session/api_request.hpp"

#include <variant>

#include "session/proxy_rules.hpp"
#include "session/read_body.hpp"

namespace kestrelin::session {

using bridge::Json;

runtime::Task<Result<Json>> api_request(SessionState& session, std::string method, std::string path,
                                        Json body, std::string lang) {
    auto checked = checked_method(std::move(method));
    if (!checked.ok()) {
        co_return std::move(checked.error());
    }
    auto target = checked_path(std::move(path));
    if (!target.ok()) {
        co_return std::move(target.error());
    }
    auto token = co_await session.access_token(lang, false);
    if (!token.ok()) {
        co_return std::move(token.error());
    }
    // Stays in this coroutine and is copied into each send, because the retry needs the same body
    // again.
    std::optional<Json> payload;
    if (!body.is_null()) {
        payload = std::move(body);
    }

    // The token mutex is not held here, so slow requests run side by side.
    auto result =
        co_await session.send(checked.value(), target.value(), token.value(), lang, payload);
    if (auto* failure = std::get_if<http::TransportError>(&result)) {
        co_return ApiError::network(*failure);
    }
    if (std::get<http::HttpResponse>(result).status == 401) {
        auto retry_token = co_await session.replace_token(token.value(), lang);
        if (!retry_token.ok()) {
            co_return std::move(retry_token.error());
        }
        result = co_await session.send(checked.value(), target.value(), retry_token.value(), lang,
                                       payload);
        if (auto* failure = std::get_if<http::TransportError>(&result)) {
            co_return ApiError::network(*failure);
        }
        // Only a second 401 ends the session; a 500 on the retry, say, goes through the common
        // handling below.
        if (std::get<http::HttpResponse>(result).status == 401) {
            co_await session.end_session();
            co_return ApiError::signed_out();
        }
    }

    // Refers to the last answer received, since the retry overwrites result.
    auto& response = std::get<http::HttpResponse>(result);
    auto answer = read_body(response.body);
    if (response.status >= 200 && response.status <= 299) {
        co_return std::move(answer);
    }
    co_return ApiError::from_response(response.status, std::move(answer));
}

}  // namespace kestrelin::session
