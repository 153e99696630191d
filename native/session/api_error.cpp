/*
 * Turns each kind of failure into one ApiError record and writes that record as JSON. Failures
 * without an HTTP answer get fixed texts and codes with status 0, except the signed-out record,
 * which carries 401. A server answer keeps its status, and its message and code are picked from
 * the body, whose shape is tested before each read so that an unexpected one gives nothing.
 */
#include "session/api_error.hpp"

#include "http/http_client.hpp"

namespace kestrelin::session {

using bridge::Json;

ApiError ApiError::local(std::string message) {
    return ApiError{.status = 0, .message = std::move(message), .code = "LOCAL"};
}

ApiError ApiError::signed_out() {
    return ApiError{.status = 401, .message = "signed-out", .code = "SIGNED_OUT"};
}

ApiError ApiError::network(const http::TransportError& error) {
    if (error.timed_out) {
        return ApiError{.status = 0, .message = "timeout", .code = "TIMEOUT"};
    }
    return ApiError{.status = 0, .message = "network", .code = "NETWORK"};
}

namespace {

// The "message" member when it is a string, or the string elements of an array joined by
// single spaces; nothing for any other shape.
std::optional<std::string> server_message(const Json& body) {
    if (!body.is_object()) {
        return std::nullopt;
    }
    auto member = body.find("message");
    if (member == body.end()) {
        return std::nullopt;
    }
    if (member->is_string()) {
        return member->get<std::string>();
    }
    if (!member->is_array()) {
        return std::nullopt;
    }
    std::string joined;
    bool first = true;
    for (const auto& element : *member) {
        if (!element.is_string()) {
            continue;
        }
        if (!first) {
            joined += ' ';
        }
        joined += element.get_ref<const std::string&>();
        first = false;
    }
    // ["a", 3, "b"] gives "a b". An array without strings gives an empty text, not nothing, so
    // from_response does not fall back to the reason phrase.
    return joined;
}

std::optional<std::string> server_code(const Json& body) {
    if (!body.is_object()) {
        return std::nullopt;
    }
    if (auto code = body.find("code"); code != body.end() && code->is_string()) {
        return code->get<std::string>();
    }
    // {"message": {"code": "X"}} gives "X" here while server_message gives nothing, so such an
    // answer has its own code beside a generic message.
    if (auto message = body.find("message"); message != body.end() && message->is_object()) {
        if (auto code = message->find("code"); code != message->end() && code->is_string()) {
            return code->get<std::string>();
        }
    }
    return std::nullopt;
}

}  // namespace

ApiError ApiError::from_response(std::uint16_t status, Json body) {
    auto message = server_message(body);
    if (!message) {
        auto phrase = reason_phrase(status);
        message = phrase.empty() ? "error" : std::string(phrase);
    }
    // Copied out before the body is moved into the record below.
    auto code = server_code(body);
    return ApiError{.status = status,
                    .message = std::move(*message),
                    .code = std::move(code),
                    .body = std::move(body)};
}

Json ApiError::to_json() const {
    Json out = Json::object();
    // An absent body and a JSON null body both come out as null.
    out["body"] = body.value_or(Json(nullptr));
    out["code"] = code ? Json(*code) : Json(nullptr);
    out["message"] = message;
    out["status"] = status;
    return out;
}

}  // namespace kestrelin::session
