#include <gtest/gtest.h>

#include <chrono>

#include "http/http_client.hpp"
#include "loopback_server.hpp"

namespace kestrelin::http {
namespace {

using namespace std::chrono_literals;
using testing::fetch;
using testing::LoopbackServer;

// The loopback server's byte pattern from `start` to `end`.
std::string pattern(std::size_t start, std::size_t end) {
    std::string bytes;
    for (auto at = start; at < end; ++at) {
        bytes.push_back(static_cast<char>(at % 256));
    }
    return bytes;
}

HttpRequest get(std::string url) {
    return HttpRequest{.method = "GET", .url = std::move(url)};
}

struct Client : ::testing::Test {
    LoopbackServer server;
    runtime::WorkerPool workers{2};

    std::unique_ptr<HttpClient> client(HttpSettings settings = {}) {
        auto built = HttpClient::create(std::move(settings), workers);
        EXPECT_NE(built, nullptr);
        return built;
    }
};

TEST_F(Client, AnAnswerComesBackWholeOrIntoTheSinkWhenItIsASuccess) {
    auto plain = client();
    auto result = fetch(*plain, get(server.url("/bytes?size=300000")));
    ASSERT_TRUE(std::holds_alternative<HttpResponse>(result));
    EXPECT_EQ(std::get<HttpResponse>(result).status, 200);
    EXPECT_EQ(std::get<HttpResponse>(result).body, pattern(0, 300000));

    // A failure status is an answer too, not a transport failure.
    result = fetch(*plain, get(server.url("/missing")));
    ASSERT_TRUE(std::holds_alternative<HttpResponse>(result));
    EXPECT_EQ(std::get<HttpResponse>(result).status, 404);

    // With a sink, a success body goes there and not into the answer; an error page goes nowhere.
    std::string sunk;
    auto into_sink = [&sunk](std::string url) {
        auto request = get(std::move(url));
        request.body_sink = [&sunk](std::string_view piece) {
            sunk.append(piece);
            return true;
        };
        return request;
    };
    result = fetch(*plain, into_sink(server.url("/bytes?size=300000")));
    ASSERT_TRUE(std::holds_alternative<HttpResponse>(result));
    EXPECT_EQ(std::get<HttpResponse>(result).body, "");
    EXPECT_EQ(sunk, pattern(0, 300000));
    sunk.clear();
    result = fetch(*plain, into_sink(server.url("/missing")));
    ASSERT_TRUE(std::holds_alternative<HttpResponse>(result));
    EXPECT_EQ(std::get<HttpResponse>(result).status, 404);
    EXPECT_EQ(sunk, "");
}

TEST_F(Client, ABodyPastTheCapEndsTheTransferWhileItComes) {
    auto capped = client(HttpSettings{.limits = HttpLimits{.max_body = 64 << 10}});
    EXPECT_EQ(std::get<HttpResponse>(fetch(*capped, get(server.url("/bytes?size=65536")))).body,
              pattern(0, 65536));
    auto result = fetch(*capped, get(server.url("/endless")));
    ASSERT_TRUE(std::holds_alternative<TransportError>(result));
    EXPECT_FALSE(std::get<TransportError>(result).timed_out);
    // The server could write little more than the cap and what the sockets buffer.
    EXPECT_LT(server.stats().sent["/endless"], 32LL << 20);
}

TEST_F(Client, AQuietHostOrAStalledBodyRunsIntoItsLimit) {
    testing::SilentHost silent;
    auto limited = client(HttpSettings{.timeouts = HttpTimeouts{.connect = 1s, .total = 1s}});
    auto result = fetch(*limited, get(silent.url("/")));
    ASSERT_TRUE(std::holds_alternative<TransportError>(result));
    EXPECT_TRUE(std::get<TransportError>(result).timed_out);

    // No total limit, but a floor of 1000 bytes a second over a second: a body that stops coming
    // ends, one that keeps coming does not.
    auto floored = client(HttpSettings{
        .timeouts = HttpTimeouts{
            .connect = 1s, .total = 0ms, .low_speed_bytes = 1000, .low_speed_time = 1s}});
    result = fetch(*floored, get(server.url("/stall?after=5000")));
    ASSERT_TRUE(std::holds_alternative<TransportError>(result));
    EXPECT_TRUE(std::get<TransportError>(result).timed_out);
    result = fetch(*floored, get(server.url("/bytes?size=1000000")));
    ASSERT_TRUE(std::holds_alternative<HttpResponse>(result));
    EXPECT_EQ(std::get<HttpResponse>(result).body.size(), 1000000U);
}

TEST_F(Client, RedirectsAreFollowedOnlyAsFarAndWhereTheSettingsAllow) {
    LoopbackServer elsewhere;
    const auto target = elsewhere.url("/bytes?size=10");
    const auto redirect = server.url("/redirect?to=" + target);

    // None by default: the redirect is the answer.
    auto result = fetch(*client(), get(redirect));
    ASSERT_TRUE(std::holds_alternative<HttpResponse>(result));
    EXPECT_EQ(std::get<HttpResponse>(result).status, 302);

    HttpSettings following{.redirects = HttpRedirects{.max = 3, .schemes = "http"}};
    result = fetch(*client(following), get(redirect));
    ASSERT_TRUE(std::holds_alternative<HttpResponse>(result));
    EXPECT_EQ(std::get<HttpResponse>(result).body, pattern(0, 10));
    EXPECT_EQ(elsewhere.stats().requests["/bytes"], 1);

    // A loop ends after the allowed number of redirects.
    result = fetch(*client(following), get(server.url("/loop")));
    EXPECT_TRUE(std::holds_alternative<TransportError>(result));
    EXPECT_EQ(server.stats().requests["/loop"], 4);

    // A redirect to a scheme that is not allowed is not followed at all.
    HttpSettings secure_only{.redirects = HttpRedirects{.max = 3, .schemes = "https"}};
    result = fetch(*client(secure_only), get(redirect));
    EXPECT_TRUE(std::holds_alternative<TransportError>(result));
    EXPECT_EQ(elsewhere.stats().requests["/bytes"], 1);
}

TEST_F(Client, ARequestFromAByteOnGetsTheRest) {
    auto request = get(server.url("/bytes?size=5000"));
    request.resume_from = 1000;
    auto result = fetch(*client(), request);
    ASSERT_TRUE(std::holds_alternative<HttpResponse>(result));
    EXPECT_EQ(std::get<HttpResponse>(result).status, 206);
    EXPECT_EQ(std::get<HttpResponse>(result).body, pattern(1000, 5000));
}

TEST_F(Client, AHeaderValueThatCouldAddHeadersIsNeverSent) {
    auto request = get(server.url("/bytes?size=10"));
    request.accept = "text/plain\r\nX-Added: 1";
    auto result = fetch(*client(), request);
    EXPECT_TRUE(std::holds_alternative<TransportError>(result));
    EXPECT_EQ(server.stats().requests.count("/bytes"), 0U);
}

}  // namespace
}  // namespace kestrelin::http
