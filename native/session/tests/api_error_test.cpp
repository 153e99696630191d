/*
 * Pins down how a failed request is described to the page: the exact JSON text of an error, the
 * way its message and code are drawn from a server's answer, and the table of standard phrases
 * behind the fallback message. The tests build errors directly and need no server.
 */
#include <gtest/gtest.h>

#include "bridge/json.hpp"
#include "http/http_client.hpp"
#include "session/api_error.hpp"

namespace kestrelin::session {
namespace {

using bridge::Json;
using bridge::to_page_text;

// Comparing the whole text also checks key order and that absent values appear as null instead of
// being left out. Errors that did not come from an HTTP answer have status 0, except signed_out,
// which reports 401.
TEST(ApiErrorJson, HasTheFourKeysInOrderWithNulls) {
    EXPECT_EQ(to_page_text(ApiError::signed_out().to_json()),
              R"({"body":null,"code":"SIGNED_OUT","message":"signed-out","status":401})");
    EXPECT_EQ(to_page_text(ApiError::local("This method can't be used.").to_json()),
              R"({"body":null,"code":"LOCAL","message":"This method can't be used.","status":0})");
    EXPECT_EQ(to_page_text(ApiError::network(http::TransportError{true}).to_json()),
              R"({"body":null,"code":"TIMEOUT","message":"timeout","status":0})");
    EXPECT_EQ(to_page_text(ApiError::network(http::TransportError{false}).to_json()),
              R"({"body":null,"code":"NETWORK","message":"network","status":0})");
    EXPECT_EQ(to_page_text(ApiError::from_response(404, Json::parse(R"({"a":1})")).to_json()),
              R"({"body":{"a":1},"code":null,"message":"Not Found","status":404})");
}

// Strings in a message array are joined by a space and other elements dropped, so
// ["A",1,null,"B",{"x":"y"}] gives "A B"; an array without strings gives an empty message, not the
// phrase. An object as message can supply the code, but the 7 is no string, so the top-level "TOP"
// is used.
TEST(FromResponse, ReadsMessageAndCodeFromTheBody) {
    struct Case {
        std::uint16_t status = 0;
        const char* body = "";  // JSON text; "" stands for the null of an empty body
        const char* message = "";
        std::optional<std::string> code;
    };
    // The status is the one passed in: 429 stands although its body says 500. With no usable
    // message the phrase for the status is expected, and "error" where there is none, as for 599.
    const Case cases[] = {
        {400, R"({"message":["A","B"],"statusCode":400})", "A B", std::nullopt},
        {400, R"({"message":["A",1,null,"B",{"x":"y"}]})", "A B", std::nullopt},
        {400, R"({"message":[1,2]})", "", std::nullopt},
        {400, R"({"message":[]})", "", std::nullopt},
        {409, R"({"message":"Taken","code":"EMAIL_TAKEN"})", "Taken", "EMAIL_TAKEN"},
        {403, R"({"message":{"code":"DASHBOARD_UNLINKED"}})", "Forbidden", "DASHBOARD_UNLINKED"},
        {403, R"({"message":{"code":7},"code":"TOP"})", "Forbidden", "TOP"},
        {401, R"({"message":5,"code":5})", "Unauthorized", std::nullopt},
        {429, R"({"statusCode":500})", "Too Many Requests", std::nullopt},
        {502, R"("<html>bad gateway</html>")", "Bad Gateway", std::nullopt},
        {503, "", "Service Unavailable", std::nullopt},
        {599, "", "error", std::nullopt},
        {599, R"(["message"])", "error", std::nullopt},
        {418, "", "error", std::nullopt},
    };
    for (const auto& c : cases) {
        // Parsing an empty text would throw, so it is mapped to null by hand.
        Json body = *c.body ? Json::parse(c.body) : Json(nullptr);
        auto error = ApiError::from_response(c.status, body);
        EXPECT_EQ(error.status, c.status) << c.body;
        EXPECT_EQ(error.message, c.message) << c.body;
        EXPECT_EQ(error.code, c.code) << c.body;
        EXPECT_EQ(error.to_json()["body"], body) << c.body;
    }
}

TEST(ReasonPhrase, CoversTheRegistry) {
    const std::pair<std::uint16_t, const char*> cases[] = {
        {100, "Continue"},
        {103, "Early Hints"},
        {200, "OK"},
        {226, "IM Used"},
        {308, "Permanent Redirect"},
        {401, "Unauthorized"},
        {413, "Content Too Large"},
        {421, "Misdirected Request"},
        {422, "Unprocessable Content"},
        {425, "Too Early"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"},
        {502, "Bad Gateway"},
        {508, "Loop Detected"},
        {511, "Network Authentication Required"},
    };
    for (const auto& [status, phrase] : cases) {
        EXPECT_EQ(reason_phrase(status), phrase) << status;
    }
    // Numbers without a phrase must give an empty text; 418 is among them, which is why it reads
    // "error" in the test above.
    for (std::uint16_t unregistered : {0, 99, 105, 306, 418, 420, 509, 512, 599, 999}) {
        EXPECT_EQ(reason_phrase(unregistered), "") << unregistered;
    }
    // The total catches a phrase added or lost at a number that neither list names.
    int registered = 0;
    for (int status = 0; status < 1000; ++status) {
        registered += reason_phrase(static_cast<std::uint16_t>(status)).empty() ? 0 : 1;
    }
    EXPECT_EQ(registered, 62);
}

}  // namespace
}  // namespace kestrelin::session
